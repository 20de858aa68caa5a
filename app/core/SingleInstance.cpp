#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace pixmira {

namespace {

constexpr qint64 kMaxMessageBytes = 64 * 1024;
const QString kOpenPrefix = QStringLiteral("open ");

bool fromThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    return descriptor >= 0 && ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == ::getuid();
}

} // namespace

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
            // The socket is only for its user: another user's process (on a
            // system that ignores the socket file's mode) is turned away.
            if (!fromThisUser(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                    if (!line.isEmpty())
                        emit messageReceived(line);
                }
                // No message is this long: a sender that never ends its line
                // does not fill the memory.
                if (socket->bytesAvailable() > kMaxMessageBytes) {
                    socket->abort();
                    socket->deleteLater();
                }
            });
        }
    });
    return true;
}

QString SingleInstance::openMessage(const QString& file)
{
    // As an encoded URL: a name with a line break stays one line.
    return kOpenPrefix + QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded());
}

std::optional<QString> SingleInstance::fileToOpen(const QString& message)
{
    if (!message.startsWith(kOpenPrefix))
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(message.mid(kOpenPrefix.size()).toLatin1(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return std::nullopt;
    return path;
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
