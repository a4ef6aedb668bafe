#include "store/firestore/firestore_client.h"

#include <QCoreApplication>
#include <cstdio>

namespace korvane::store::firestore {

std::string toStd(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

StoreError fromStatus(const grpc::Status& status) {
    return {static_cast<StatusCode>(status.error_code()),
            QString::fromStdString(status.error_message())};
}

bool isTransportFailure(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::UNKNOWN:
        case grpc::StatusCode::UNIMPLEMENTED:
        case grpc::StatusCode::INTERNAL:
        case grpc::StatusCode::UNAVAILABLE:
        case grpc::StatusCode::DATA_LOSS:
        case grpc::StatusCode::UNAUTHENTICATED:
            return true;
        default:
            return false;
    }
}

void reportFailure(const char* operation, const QString& collection, const grpc::Status& status) {
    QString message = QString::fromStdString(status.error_message());
    message.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "Firestore %s failed: collection=%s status=%s message=%s\n", operation,
                 collection.toUtf8().constData(),
                 statusName(static_cast<StatusCode>(status.error_code())).toUtf8().constData(),
                 message.toUtf8().constData());
    std::fflush(stderr);
}

Client::Client(FirestoreChannel channel, std::string database, std::chrono::milliseconds deadline)
    : m_channel(std::move(channel)),
      m_database(std::move(database)),
      m_documents(m_database + "/documents"),
      m_deadline(deadline),
      m_owner(new QObject,
              [](QObject* o) {
                  // Once the application has gone, its queue of events is being
                  // emptied (the last one holding this client may be going
                  // now): posting to it would wait for ever.
                  if (QCoreApplication::instance())
                      o->deleteLater();
                  else
                      delete o;
              }),
      m_connection(connect()) {}

void Client::prepare(grpc::ClientContext& context,
                     std::optional<std::chrono::milliseconds> limit) const {
    context.set_deadline(std::chrono::system_clock::now() + limit.value_or(m_deadline));
    // Routes the call to the database's region on the real service.
    context.AddMetadata("google-cloud-resource-prefix", m_database);
}

void Client::renewAfter(const grpc::Status& status, const std::shared_ptr<Connection>& failed) {
    if (!isTransportFailure(status.error_code())) return;
    std::lock_guard lock(m_mutex);
    if (m_connection == failed) m_connection = connect();
}

std::shared_ptr<Connection> Client::connect() const {
    return std::make_shared<Connection>(m_channel.open());
}

}  // namespace korvane::store::firestore
