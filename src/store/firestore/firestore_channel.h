#pragma once

#include <memory>
#include <string>

#include "store/store_instance.h"

namespace grpc {
class Channel;
class ChannelCredentials;
}  // namespace grpc

namespace korvane::store {

// Where the service is reached over TLS. The defaults are the real service;
// tests point `address` at a server of their own and trust their own CA.
struct ServiceEndpoint {
    std::string address = "firestore.googleapis.com:443";  // where to connect
    // The name the server's certificate must carry, sent as the call's
    // authority; signed tokens are addressed to it.
    std::string authority = "firestore.googleapis.com";
    std::string rootCertificates;  // PEM; empty: the system's trusted roots
};

// How to open a channel to the store, decided once at start-up.
class FirestoreChannel {
public:
    FirestoreChannel(std::string target, std::string authority,
                     std::shared_ptr<grpc::ChannelCredentials> credentials);

    // A fresh channel with its own connections, so that one opened after a
    // transport failure does not inherit the old one's reconnect back-off.
    std::shared_ptr<grpc::Channel> open() const;

private:
    std::string m_target;
    std::string m_authority;  // empty: taken from the target
    std::shared_ptr<grpc::ChannelCredentials> m_credentials;
};

// Plain text to an emulator on this machine, without credentials; otherwise
// TLS to `endpoint`, signed in as `settings.credentials` says:
//   empty                 refused, naming the setting;
//   "none"                no credentials (one line on standard error says so);
//   "application-default" the environment's default credentials;
//   a path               a service-account JSON key, readable by its owner only.
// A refused setting or key file gives an error that names the setting and
// never quotes the key.
StoreResult<FirestoreChannel> firestoreChannel(const StoreSettings& settings,
                                               const ServiceEndpoint& endpoint);

}  // namespace korvane::store
