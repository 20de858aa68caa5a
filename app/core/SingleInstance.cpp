#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace pixmira {

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(QDir(dataFolder).absolutePath())
{
}

SingleInstance::~SingleInstance()
{
    server_.close();
    if (lock_ && locked_)
        lock_->unlock();
}

QString SingleInstance::serverNameFor(const QString& dataFolder)
{
    const QByteArray key = QDir(dataFolder).absolutePath().toUtf8();
    return QStringLiteral("pixmira-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::acquire()
{
    problem_.clear();
    std::error_code created;
    std::filesystem::create_directories(dataFolder_.toStdString(), created);
    lock_ = std::make_unique<QLockFile>(dataFolder_ + QStringLiteral("/pixmira.lock"));
    // A lock older than this whose owner is gone is stale; QLockFile also
    // checks whether the owning process still exists.
    lock_->setStaleLockTime(0);
    locked_ = lock_->tryLock(0);
    if (locked_ || lock_->error() == QLockFile::LockFailedError)
        return locked_;
    // No lock file could be made: say what is wrong with the folder instead
    // of taking this for another program.
    QString reason;
    if (created)
        reason = QString::fromStdString(created.message());
    else if (::access(QFile::encodeName(dataFolder_).constData(), W_OK | X_OK) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else
        reason = QStringLiteral("the lock file pixmira.lock cannot be created");
    problem_ = QStringLiteral("Pixmira PRO cannot use its data folder %1: %2").arg(dataFolder_, reason);
    return false;
}

bool SingleInstance::listen()
{
    const QString name = serverNameFor(dataFolder_);
    QLocalServer::removeServer(name); // left over by a crashed run; we hold the lock
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name))
        return false;
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                    if (!line.isEmpty())
                        emit messageReceived(line);
                }
            });
        }
    });
    return true;
}

bool SingleInstance::sendMessage(const QString& dataFolder, const QString& message)
{
    QLocalSocket socket;
    socket.connectToServer(serverNameFor(dataFolder));
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(message.toUtf8() + '\n');
    socket.flush();
    // flush() may already have sent everything; wait only for what is left.
    bool ok = true;
    while (ok && socket.bytesToWrite() > 0)
        ok = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return ok;
}

} // namespace pixmira
