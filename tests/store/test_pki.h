#pragma once

// Keys and certificates made at test time: a CA, a server certificate it
// signed, and a service account's RSA key.
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace korvane::testing {

struct TestPki {
    // `serverName` goes into the server certificate's subject alternative name.
    explicit TestPki(const std::string& serverName);

    std::string caCertificate;      // PEM
    std::string serverCertificate;  // PEM, signed by the CA
    std::string serverKey;          // PEM
    std::string accountKey;         // PEM (PKCS #8), as a service-account key holds it

    // Whether `signature` is an RS256 signature of `data` by the account's key.
    bool accountSigned(const std::string& data, const std::string& signature) const;

private:
    std::shared_ptr<EVP_PKEY> m_account;
};

}  // namespace korvane::testing
