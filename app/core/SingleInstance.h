#pragma once
// One running program per data folder. The lock file in the data folder plays
// the part of a named mutex (a stale lock left by a crashed program is taken
// over), and a local socket named after the folder lets another process of
// the same user send the running program a message: "reload-config", or
// "open" with a file for its window to open.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace pixmira {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when the lock is ours (until destruction). False when another
    // program holds it, or when it cannot be created at all (a read-only or
    // missing data folder): then lockProblem() says why.
    bool acquire();
    bool alreadyRunning() const { return !locked_ && problem_.isEmpty(); }
    // Why the lock could not be created, naming the folder and the system's
    // reason; empty when the lock is ours or held by another program.
    const QString& lockProblem() const { return problem_; }

    // Starts listening for messages from other processes (after acquire()).
    bool listen();

    // Sends one line to the program running on `dataFolder`; false when none
    // answers within a second.
    static bool sendMessage(const QString& dataFolder, const QString& message);
    static QString serverNameFor(const QString& dataFolder);

    // The message that asks the running program to open `file` (made
    // absolute; any character allowed in a name survives).
    static QString openMessage(const QString& file);
    // The file an "open" message names: an absolute path of an existing
    // regular file (or a link to one); nothing for any other message.
    static std::optional<QString> fileToOpen(const QString& message);

signals:
    void messageReceived(const QString& message);

private:
    QString dataFolder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    bool locked_ = false;
    QString problem_;
};

} // namespace pixmira
