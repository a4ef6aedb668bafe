/*
 * Turns the store settings into what a gRPC channel needs (a target, an authority and
 * credentials), or into an error that stops the start. The settings are tried in a fixed order:
 * emulator, empty, application default, then no sign-in or a key file, which share one TLS setup.
 * A key file is checked step by step before gRPC gets its content, so that each refusal can say
 * what is wrong. Nothing connects here: the resulting FirestoreChannel keeps the parts, and open()
 * builds a new channel from them on each call.
 */
#include "store/firestore/firestore_channel.h"

#include <grpcpp/grpcpp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "net/loopback_host.h"
#include "platform/files.h"

namespace korvane::store {

namespace {

// Used in messages only; the value itself comes from settings.credentials.
const char kCredentialsKey[] = "store/credentials";
// A service-account key is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxKeyFileBytes = 64 * 1024;

std::string toStd(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Where the system keeps its trusted roots on the common Linux and BSD layouts;
// elsewhere gRPC's own default roots apply.
std::string systemRootCertificates() {
    // Tried in this order, and the first file with content is used alone; bundles are not merged.
    static const char* const bundles[] = {"/etc/ssl/certs/ca-certificates.crt",
                                          "/etc/pki/tls/certs/ca-bundle.crt",
                                          "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"};
    for (const char* path : bundles) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray pem = f.readAll();
            // An empty bundle counts as absent, so the next path still gets its turn.
            if (!pem.isEmpty()) return std::string(pem.constData(), size_t(pem.size()));
        }
    }
    return {};
}

// gRPC accepts a key whose private key does not decode and only fails the
// calls later; the start must stop instead.
bool isRsaPrivateKey(const QString& pem) {
    const QByteArray bytes = pem.toLatin1();
    // The BIO reads the bytes in place without copying them, so the array is declared first and
    // outlives it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(bytes.constData(), int(bytes.size())), BIO_free);
    if (!bio) return false;
    // Null when the text holds no readable PEM private key; the test below relies on that.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // A key of another kind, such as an elliptic-curve one, decodes but is refused too.
    return key && EVP_PKEY_base_id(key.get()) == EVP_PKEY_RSA;
}

// The reason must be a phrase that completes the sentence, such as "does not exist". All three
// texts go into one arg() call, so a path that contains "%3" is not filled in again.
std::unexpected<StoreError> refusedKey(const QString& path, const QString& why) {
    return ownStoreError(StatusCode::FailedPrecondition,
                         QStringLiteral("%1: the service-account key file %2 %3")
                             .arg(QLatin1String(kCredentialsKey), path, why));
}

// Per-call credentials from a service-account key: a JWT signed with the key
// for each call, no token server involved. Messages describe the file, never
// its content.
StoreResult<std::shared_ptr<grpc::CallCredentials>> serviceAccountCredentials(const QString& path) {
    QFile file(path);
    if (!file.exists()) return refusedKey(path, QStringLiteral("does not exist"));
    if (!file.open(QIODevice::ReadOnly)) return refusedKey(path, QStringLiteral("cannot be read"));
    // Runs on the open file before its first read; a returned text becomes the reason in the
    // message.
    if (const auto refusal = platform::secretFileRefusal(file)) return refusedKey(path, *refusal);
    // One byte over the limit is enough to tell: a file of 65536 bytes passes, one of 65537 or
    // more yields 65537 and is refused, and a huge file is never loaded whole.
    const QByteArray json = file.read(kMaxKeyFileBytes + 1);
    // A failed read shows only as short data, so the error state is checked too; otherwise a
    // cut-off file would be reported as bad JSON.
    if (json.size() > kMaxKeyFileBytes || file.error() != QFileDevice::NoError)
        return refusedKey(path, QStringLiteral("cannot be read"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Fine before the parse check: a failed parse leaves a null document, whose object is empty.
    const QJsonObject key = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        key.value(QStringLiteral("type")).toString() != QStringLiteral("service_account"))
        return refusedKey(path, QStringLiteral("is not a service-account JSON key"));
    // A missing field, an empty one and one that is not a string all read as an empty string here,
    // and all count as lacking.
    for (const char* field : {"client_email", "private_key"}) {
        if (key.value(QLatin1String(field)).toString().isEmpty())
            return refusedKey(path, QStringLiteral("lacks %1").arg(QLatin1String(field)));
    }
    if (!isRsaPrivateKey(key.value(QStringLiteral("private_key")).toString()))
        return refusedKey(path, QStringLiteral("holds no usable RSA private key"));
    // gRPC checks the other fields.
    auto credentials = grpc::ServiceAccountJWTAccessCredentials(
        std::string(json.constData(), size_t(json.size())));
    if (!credentials)
        return refusedKey(path, QStringLiteral("is not a usable service-account JSON key"));
    return credentials;
}

// Called while the settings are evaluated, before a channel is opened, so the line appears even if
// the service cannot be reached afterwards.
void warnUnsignedUse(const QString& projectId) {
    std::fprintf(stderr,
                 "Firestore: project %s is used without sign-in (%s is none); its security "
                 "rules decide who may read and write it\n",
                 projectId.toUtf8().constData(), kCredentialsKey);
    std::fflush(stderr);
}

}  // namespace

FirestoreChannel::FirestoreChannel(std::string target, std::string authority,
                                   std::shared_ptr<grpc::ChannelCredentials> credentials)
    : m_target(std::move(target)),
      m_authority(std::move(authority)),
      m_credentials(std::move(credentials)) {}

// The credentials are shared by all channels opened from this object; the channel itself is not
// kept. gRPC connects lazily, so an unreachable target shows up in the calls, not here.
std::shared_ptr<grpc::Channel> FirestoreChannel::open() const {
    grpc::ChannelArguments args;
    // By default, channels with the same target and arguments share connections through a global
    // pool, and the back-off state with them. A local pool keeps each channel apart.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // The emulator path stores no authority, and the argument is then left out rather than set to
    // an empty name.
    if (!m_authority.empty()) args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, m_authority);
    return grpc::CreateCustomChannel(m_target, m_credentials, args);
}

// Contradictory or refused emulator settings give InvalidArgument; missing or unusable sign-in
// gives FailedPrecondition.
StoreResult<FirestoreChannel> firestoreChannel(const StoreSettings& settings,
                                               const ServiceEndpoint& endpoint) {
    const QString& credentials = settings.credentials;
    // Must come before the test for empty credentials: empty is right for an emulator and refused
    // for the service.
    if (!settings.emulatorHost.isEmpty()) {
        // The emulator connection is plain text: nothing secret may go over it.
        if (!credentials.isEmpty() && credentials != QLatin1String(kNoCredentials))
            return ownStoreError(
                StatusCode::InvalidArgument,
                QStringLiteral("%1 is not used with store/emulatorHost: the "
                               "emulator connection is plain text; leave one empty")
                    .arg(QLatin1String(kCredentialsKey)));
        if (!net::isLoopbackHostPort(settings.emulatorHost))
            return ownStoreError(StatusCode::InvalidArgument,
                                 QStringLiteral("store/emulatorHost \"%1\" refused: a plain-text "
                                                "connection is only made to %2")
                                     .arg(settings.emulatorHost, net::loopbackHostPortRule()));
        // The endpoint plays no part on this path.
        return FirestoreChannel(toStd(settings.emulatorHost), {},
                                grpc::InsecureChannelCredentials());
    }

    // Without sign-in only rules open to everyone let the program in, and
    // those open every record, password hashes included, to anyone: only
    // on purpose.
    if (credentials.isEmpty())
        return ownStoreError(
            StatusCode::FailedPrecondition,
            QStringLiteral("%1 is empty: name a service-account key file or %2, or write %3 to "
                           "use project %4 without signing in (only its security rules then "
                           "decide who may read and write it)")
                .arg(QLatin1String(kCredentialsKey), QLatin1String(kApplicationDefaultCredentials),
                     QLatin1String(kNoCredentials), settings.projectId));

    // The special words are compared exactly, case included: "None" matches neither of them and is
    // taken as the path of a key file.
    if (credentials == QLatin1String(kApplicationDefaultCredentials)) {
        // TLS with gRPC's default roots and whatever the environment provides.
        auto channelCredentials = grpc::GoogleDefaultCredentials();
        if (!channelCredentials)
            return ownStoreError(
                StatusCode::FailedPrecondition,
                QStringLiteral("%1: no application-default credentials were found (the "
                               "GOOGLE_APPLICATION_CREDENTIALS variable, the gcloud user "
                               "credentials or the metadata server of a cloud machine)")
                    .arg(QLatin1String(kCredentialsKey)));
        // These credentials already combine TLS with the sign-in, so nothing is composed as it is
        // for a key file below.
        return FirestoreChannel(endpoint.address, endpoint.authority,
                                std::move(channelCredentials));
    }

    grpc::SslCredentialsOptions tls;
    // Roots given by the endpoint replace the system's; they are not added to them.
    tls.pem_root_certs =
        endpoint.rootCertificates.empty() ? systemRootCertificates() : endpoint.rootCertificates;
    auto channelCredentials = grpc::SslCredentials(tls);
    if (credentials == QLatin1String(kNoCredentials)) {
        warnUnsignedUse(settings.projectId);
    } else {
        auto callCredentials = serviceAccountCredentials(credentials);
        // The error already names the setting and the file, so it is passed on unchanged.
        if (!callCredentials) return std::unexpected(callCredentials.error());
        // The call credentials cannot open a channel by themselves; joined to the TLS ones, they
        // are applied to every call made on it.
        channelCredentials =
            grpc::CompositeChannelCredentials(channelCredentials, *callCredentials);
    }
    return FirestoreChannel(endpoint.address, endpoint.authority, std::move(channelCredentials));
}

}  // namespace korvane::store
