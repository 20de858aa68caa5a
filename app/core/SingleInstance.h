#pragma once
// One running program per data folder. The lock file in the data folder plays
// the part of a named mutex (a stale lock left by a crashed program is taken
// over), and a local socket named after the folder lets another process send
// the running program a message such as "reload-config".

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace pixmira {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other program holds the lock; the lock is then ours until
    // destruction. A lock that cannot be created counts as another program
    // running.
    bool acquire();
    bool alreadyRunning() const { return !locked_; }

    // Starts listening for messages from other processes (after acquire()).
    bool listen();

    // Sends one line to the program running on `dataFolder`; false when none
    // answers within a second.
    static bool sendMessage(const QString& dataFolder, const QString& message);
    static QString serverNameFor(const QString& dataFolder);

signals:
    void messageReceived(const QString& message);

private:
    QString dataFolder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    bool locked_ = false;
};

} // namespace pixmira
