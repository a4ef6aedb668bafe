// Signing in to Firestore: what the calls carry over TLS with each kind of
// credentials, and the key files that stop the open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>

#include "conformance.h"
#include "recording_server.h"
#include "store/firestore/firestore_backend.h"
#include "test_pki.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;

const char kServiceName[] = "firestore.googleapis.com";
const char kAudience[] = "https://firestore.googleapis.com/";
const char kAccountEmail[] = "korvane-client@acme-plant.iam.gserviceaccount.com";
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray serviceAccountKey(const std::string& privateKey, const char* type = "service_account") {
    const QJsonObject key{
        {QStringLiteral("type"), QString::fromLatin1(type)},
        {QStringLiteral("project_id"), QStringLiteral("acme-plant")},
        {QStringLiteral("private_key_id"), QStringLiteral("0123456789abcdef")},
        {QStringLiteral("private_key"), QString::fromStdString(privateKey)},
        {QStringLiteral("client_email"), QString::fromLatin1(kAccountEmail)},
        {QStringLiteral("client_id"), QStringLiteral("123456789012345678901")},
        {QStringLiteral("token_uri"), QStringLiteral("https://oauth2.googleapis.com/token")},
    };
    return QJsonDocument(key).toJson();
}

class FirestoreSignIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pki = new TestPki(kServiceName); }
    static void TearDownTestSuite() {
        delete s_pki;
        s_pki = nullptr;
    }

    void SetUp() override {
        grpc::SslServerCredentialsOptions tls;
        tls.pem_key_cert_pairs.push_back({s_pki->serverKey, s_pki->serverCertificate});
        m_port = m_server.start(grpc::SslServerCredentials(tls));
        ASSERT_GT(m_port, 0);
    }

    QString writeFile(const QString& name, const QByteArray& content,
                      QFileDevice::Permissions permissions = kOwnerOnly) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }

    // The backend, reaching the test's server as if it were the service.
    StoreResult<std::shared_ptr<Backend>> open(const QString& credentials,
                                               const QString& emulatorHost = {}) {
        const StoreSettings settings{.projectId = QStringLiteral("acme-plant"),
                                     .emulatorHost = emulatorHost,
                                     .localPath = {},
                                     .deadlineMs = 10000,
                                     .credentials = credentials};
        return openFirestoreBackend(
            settings, {"127.0.0.1:" + std::to_string(m_port), kServiceName, s_pki->caCertificate});
    }

    // The claims of a bearer token whose RS256 signature by the account's key
    // holds; nothing when it is not one.
    static std::optional<QJsonObject> verifiedClaims(const std::string& authorization) {
        const std::string bearer = "Bearer ";
        if (authorization.rfind(bearer, 0) != 0) return std::nullopt;
        const QByteArrayList parts =
            QByteArray::fromStdString(authorization.substr(bearer.size())).split('.');
        if (parts.size() != 3) return std::nullopt;
        const auto decode = [](const QByteArray& part) {
            return QByteArray::fromBase64(
                part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        };
        const QJsonObject header = QJsonDocument::fromJson(decode(parts[0])).object();
        if (header.value(QStringLiteral("alg")).toString() != QStringLiteral("RS256"))
            return std::nullopt;
        if (!s_pki->accountSigned((parts[0] + '.' + parts[1]).toStdString(),
                                  decode(parts[2]).toStdString()))
            return std::nullopt;
        return QJsonDocument::fromJson(decode(parts[1])).object();
    }

    static void expectSignedByTheAccount(const RecordingServer::Seen& call) {
        SCOPED_TRACE(call.method);
        ASSERT_EQ(call.metadata.count("authorization"), 1u);
        const auto claims = verifiedClaims(call.metadata.find("authorization")->second);
        ASSERT_TRUE(claims.has_value()) << "not an RS256 token signed by the account's key";
        const QString email = QString::fromLatin1(kAccountEmail);
        EXPECT_EQ(claims->value(QStringLiteral("iss")).toString(), email);
        EXPECT_EQ(claims->value(QStringLiteral("sub")).toString(), email);
        EXPECT_EQ(claims->value(QStringLiteral("aud")).toString(), QString::fromLatin1(kAudience));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        EXPECT_LE(claims->value(QStringLiteral("iat")).toInteger(), now + 60);
        EXPECT_GT(claims->value(QStringLiteral("exp")).toInteger(), now);
    }

    static TestPki* s_pki;
    RecordingServer m_server;
    int m_port = 0;
    QTemporaryDir m_dir;
};

TestPki* FirestoreSignIn::s_pki = nullptr;

TEST_F(FirestoreSignIn, EveryCallCarriesATokenSignedByTheConfiguredAccount) {
    enum class Mode { None, KeyFile, ApplicationDefault };
    const QString keyPath =
        writeFile(QStringLiteral("account.json"), serviceAccountKey(s_pki->accountKey));
    const QString caPath =
        writeFile(QStringLiteral("ca.pem"), QByteArray::fromStdString(s_pki->caCertificate));
    struct Row {
        const char* name;
        Mode mode;
    };
    for (const Row& row : {Row{"none", Mode::None}, Row{"key file", Mode::KeyFile},
                           Row{"application default", Mode::ApplicationDefault}}) {
        SCOPED_TRACE(row.name);
        QString credentials = QString::fromLatin1(kNoCredentials);
        if (row.mode == Mode::KeyFile) credentials = keyPath;
        if (row.mode == Mode::ApplicationDefault) {
            // The environment's default credentials: the key named by the
            // standard variable, over TLS with gRPC's default roots (read once
            // per process, so nothing before this may have used them).
            credentials = QString::fromLatin1(kApplicationDefaultCredentials);
            qputenv("GOOGLE_APPLICATION_CREDENTIALS", keyPath.toLocal8Bit());
            qputenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", caPath.toLocal8Bit());
        }
        const auto opened = open(credentials);
        qunsetenv("GOOGLE_APPLICATION_CREDENTIALS");
        ASSERT_TRUE(opened.has_value()) << opened.error().text().toStdString();
        const auto before = m_server.seen().size();
        const auto added = await((*opened)->add(QStringLiteral("inventory"), {}));
        ASSERT_TRUE(added.has_value()) << added.error().text().toStdString();
        const auto read =
            await((*opened)->orderedRead(QStringLiteral("inventory"), QStringLiteral("asset_id")));
        ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();

        const auto seen = m_server.seen();
        ASSERT_EQ(seen.size(), before + 2);
        for (auto call = seen.begin() + qsizetype(before); call != seen.end(); ++call) {
            if (row.mode == Mode::None)
                EXPECT_EQ(call->metadata.count("authorization"), 0u) << call->method;
            else
                expectSignedByTheAccount(*call);
        }
    }
}

// Only rules open to everyone let an unsigned program in, and they open every
// record to anyone: a project is used unsigned only when the setting says so.
TEST_F(FirestoreSignIn, EmptyCredentialsStopTheOpenNamingTheSetting) {
    const auto opened = open(QString());
    ASSERT_FALSE(opened.has_value());
    const QString text = opened.error().text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("store/credentials"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("none"))) << text.toStdString();
    EXPECT_TRUE(m_server.seen().empty());
}

// The emulator is reached in plain text, signed in or not, only at one
// spelling of this machine's addresses; the settings check holds the same rule.
TEST_F(FirestoreSignIn, TheEmulatorIsReachedOnlyAtThisMachinesAddresses) {
    const std::pair<const char*, bool> hosts[] = {
        {"127.0.0.1:8080", true}, {"localhost:8080", true},           {"[::1]:8080", true},
        {"127.1:8080", false},    {"[::ffff:127.0.0.1]:8080", false}, {"[127.0.0.1]:8080", false},
        {"[0:0::1]:8080", false}, {"2130706433:8080", false},         {"10.0.0.5:8080", false},
        {"127.0.0.1:0", false},
    };
    for (const auto& [host, reached] : hosts) {
        for (const QString& credentials : {QString(), QString::fromLatin1(kNoCredentials)}) {
            SCOPED_TRACE(std::string(host) + " " + credentials.toStdString());
            const auto opened = open(credentials, QString::fromLatin1(host));
            EXPECT_EQ(opened.has_value(), reached);
            if (!opened) {
                EXPECT_TRUE(opened.error().text().contains(QStringLiteral("store/emulatorHost")))
                    << opened.error().text().toStdString();
            }
        }
    }
}

TEST_F(FirestoreSignIn, RefusalsFromTheServiceReachTheCallerAndTheNextCallIsSignedAgain) {
    const auto opened =
        open(writeFile(QStringLiteral("account.json"), serviceAccountKey(s_pki->accountKey)));
    ASSERT_TRUE(opened.has_value()) << opened.error().text().toStdString();
    Backend& backend = **opened;
    struct Row {
        grpc::StatusCode code;
        StatusCode expected;
        const char* text;
    };
    for (const Row& row : {Row{grpc::StatusCode::PERMISSION_DENIED, StatusCode::PermissionDenied,
                               "Missing or insufficient permissions."},
                           // Also re-opens the channel, which must keep signing its calls.
                           Row{grpc::StatusCode::UNAUTHENTICATED, StatusCode::Unauthenticated,
                               "Request had invalid authentication credentials."}}) {
        SCOPED_TRACE(row.text);
        m_server.answerWith({row.code, row.text});
        const auto refused = await(backend.add(QStringLiteral("inventory"), {}));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, row.expected);
        EXPECT_EQ(refused.error().message, QString::fromLatin1(row.text));

        m_server.answerWith(grpc::Status::OK);
        ASSERT_TRUE(
            await(backend.remove(QStringLiteral("inventory"), QStringLiteral("x"))).has_value());
        expectSignedByTheAccount(m_server.seen().back());
    }
}

TEST_F(FirestoreSignIn, KeyFileProblemsStopTheOpenNamingTheSettingWithoutTheKey) {
    const QByteArray goodKey = serviceAccountKey(s_pki->accountKey);
    const QString folder = m_dir.filePath(QStringLiteral("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Row {
        const char* name;
        QString path;
        const char* says;
        QString emulatorHost = {};
    };
    const std::vector<Row> rows{
        {"missing", m_dir.filePath(QStringLiteral("absent.json")), "does not exist"},
        {"a folder", folder, "cannot be read"},
        {"not JSON", writeFile(QStringLiteral("garbage.json"), "{\"type\": \"service_acc"),
         "is not a service-account JSON key"},
        {"another kind of key",
         writeFile(QStringLiteral("user.json"),
                   serviceAccountKey(s_pki->accountKey, "authorized_user")),
         "is not a service-account JSON key"},
        {"a broken private key",
         writeFile(QStringLiteral("broken.json"),
                   serviceAccountKey("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE "
                                     "KEY-----\n")),
         "holds no usable RSA private key"},
#ifdef Q_OS_UNIX
        {"readable by the group",
         writeFile(QStringLiteral("group.json"), goodKey, kOwnerOnly | QFileDevice::ReadGroup),
         "may be read by other users"},
        {"readable by others",
         writeFile(QStringLiteral("others.json"), goodKey, kOwnerOnly | QFileDevice::ReadOther),
         "may be read by other users"},
#endif
        // Credentials never travel over the emulator's plain-text connection.
        {"with the emulator", writeFile(QStringLiteral("account.json"), goodKey),
         "store/emulatorHost", QStringLiteral("127.0.0.1:8080")},
    };
    // A line from the middle of the private key: no part of it may be shown.
    const QString keyLine = QString::fromStdString(s_pki->accountKey).split(u'\n').at(5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto opened = open(row.path, row.emulatorHost);
        ASSERT_FALSE(opened.has_value());
        const QString text = opened.error().text();
        EXPECT_TRUE(text.contains(QStringLiteral("store/credentials"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(row.says))) << text.toStdString();
        EXPECT_FALSE(text.contains(keyLine) || text.contains(QStringLiteral("PRIVATE KEY")))
            << text.toStdString();
    }
    EXPECT_TRUE(m_server.seen().empty());
}

}  // namespace
}  // namespace korvane::testing
