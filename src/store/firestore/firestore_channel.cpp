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

#include "platform/files.h"

namespace korvane::store {

namespace {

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
    static const char* const bundles[] = {"/etc/ssl/certs/ca-certificates.crt",
                                          "/etc/pki/tls/certs/ca-bundle.crt",
                                          "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"};
    for (const char* path : bundles) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray pem = f.readAll();
            if (!pem.isEmpty()) return std::string(pem.constData(), size_t(pem.size()));
        }
    }
    return {};
}

bool isLoopbackIpv4(const QString& host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const auto& p : parts) {
        if (p.isEmpty() || p.size() > 3) return false;
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 0 || n > 255 || !p[0].isDigit()) return false;
    }
    return parts[0].toInt() == 127;
}

// The emulator's "host:port" when it names this machine; nothing otherwise.
std::optional<std::string> loopbackTarget(const QString& emulatorHost) {
    QString host, port;
    if (emulatorHost.startsWith(QLatin1Char('['))) {
        const auto close = emulatorHost.indexOf(QLatin1Char(']'));
        if (close < 0 || emulatorHost.mid(close + 1, 1) != QStringLiteral(":")) return std::nullopt;
        host = emulatorHost.mid(1, close - 1).toLower();
        port = emulatorHost.mid(close + 2);
        if (host != QStringLiteral("::1") && host != QStringLiteral("0:0:0:0:0:0:0:1"))
            return std::nullopt;
    } else {
        const auto colon = emulatorHost.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) return std::nullopt;
        host = emulatorHost.left(colon);
        port = emulatorHost.mid(colon + 1);
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0 &&
            !isLoopbackIpv4(host))
            return std::nullopt;
    }
    bool ok = false;
    const int n = port.toInt(&ok);
    if (!ok || n < 1 || n > 65535 || !port[0].isDigit()) return std::nullopt;
    return toStd(emulatorHost);
}

// gRPC accepts a key whose private key does not decode and only fails the
// calls later; the start must stop instead.
bool isRsaPrivateKey(const QString& pem) {
    const QByteArray bytes = pem.toLatin1();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(bytes.constData(), int(bytes.size())), BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    return key && EVP_PKEY_base_id(key.get()) == EVP_PKEY_RSA;
}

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
    if (const auto refusal = platform::secretFileRefusal(file)) return refusedKey(path, *refusal);
    const QByteArray json = file.read(kMaxKeyFileBytes + 1);
    if (json.size() > kMaxKeyFileBytes || file.error() != QFileDevice::NoError)
        return refusedKey(path, QStringLiteral("cannot be read"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const QJsonObject key = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        key.value(QStringLiteral("type")).toString() != QStringLiteral("service_account"))
        return refusedKey(path, QStringLiteral("is not a service-account JSON key"));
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

void warnUnsignedUse(const QString& projectId) {
    std::fprintf(stderr,
                 "Firestore: project %s is used without sign-in (%s is empty); its security "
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

std::shared_ptr<grpc::Channel> FirestoreChannel::open() const {
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    if (!m_authority.empty()) args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, m_authority);
    return grpc::CreateCustomChannel(m_target, m_credentials, args);
}

StoreResult<FirestoreChannel> firestoreChannel(const StoreSettings& settings,
                                               const ServiceEndpoint& endpoint) {
    const QString& credentials = settings.credentials;
    if (!settings.emulatorHost.isEmpty()) {
        // The emulator connection is plain text: nothing secret may go over it.
        if (!credentials.isEmpty())
            return ownStoreError(
                StatusCode::InvalidArgument,
                QStringLiteral("%1 is not used with store/emulatorHost: the "
                               "emulator connection is plain text; leave one empty")
                    .arg(QLatin1String(kCredentialsKey)));
        const auto loopback = loopbackTarget(settings.emulatorHost);
        if (!loopback)
            return ownStoreError(
                StatusCode::InvalidArgument,
                QStringLiteral("Emulator host \"%1\" refused: a plain-text connection is only made "
                               "to localhost, 127.0.0.0/8 or [::1], written as host:port")
                    .arg(settings.emulatorHost));
        return FirestoreChannel(*loopback, {}, grpc::InsecureChannelCredentials());
    }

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
        return FirestoreChannel(endpoint.address, endpoint.authority,
                                std::move(channelCredentials));
    }

    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs =
        endpoint.rootCertificates.empty() ? systemRootCertificates() : endpoint.rootCertificates;
    auto channelCredentials = grpc::SslCredentials(tls);
    if (credentials.isEmpty()) {
        warnUnsignedUse(settings.projectId);
    } else {
        auto callCredentials = serviceAccountCredentials(credentials);
        if (!callCredentials) return std::unexpected(callCredentials.error());
        channelCredentials =
            grpc::CompositeChannelCredentials(channelCredentials, *callCredentials);
    }
    return FirestoreChannel(endpoint.address, endpoint.authority, std::move(channelCredentials));
}

}  // namespace korvane::store
