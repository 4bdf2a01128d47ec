/*
 * Fetches the sealing key from the desktop's keychain and, when no entry exists yet, makes a
 * random one and saves it there. QtKeychain jobs are asynchronous, so each is run in a local event
 * loop until it reports its end, which makes the call blocking for the caller. Without a session
 * bus or a Qt application nothing is tried.
 */
#include "KeychainStore.h"

#include "SealPrimitives.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cstring>

namespace {

// Service and entry name together find the key; changing either would miss the stored one, and
// texts sealed under it would no longer open.
const char SERVICE[] = "Vorlan";
const char ENTRY[] = "secret-key";

// Runs a job to its end; a job may finish inside start() already.
void RunJob(QKeychain::Job& job)
{
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.start();
    // quit() has no effect on a loop that isn't running, so after a job that finished inside
    // start() exec() would wait forever.
    if (!done)
        loop.exec();
}

} // namespace

bool CKeychainStore::SessionBusPresent()
{
    return QCoreApplication::instance() && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

bool CKeychainStore::LoadOrCreateKey(SecretKey& key)
{
    if (!SessionBusPresent())
        return false;
    QKeychain::ReadPasswordJob read(QString::fromLatin1(SERVICE));
    // The job lives on the stack and its results are read after it finishes, so it must not delete
    // itself.
    read.setAutoDelete(false);
    read.setKey(QString::fromLatin1(ENTRY));
    RunJob(read);
    if (read.error() == QKeychain::NoError) {
        const QByteArray data = read.binaryData();
        if (data.size() != static_cast<qsizetype>(key.size()))
            return false;
        std::memcpy(key.data(), data.constData(), key.size());
        return true;
    }
    // Any other error, such as denied access, may hide an existing key, so none is written over
    // it.
    if (read.error() != QKeychain::EntryNotFound)
        return false;

    if (!SealRandom(key.data(), key.size()))
        return false;
    QKeychain::WritePasswordJob write(QString::fromLatin1(SERVICE));
    write.setAutoDelete(false);
    write.setKey(QString::fromLatin1(ENTRY));
    write.setBinaryData(QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())));
    RunJob(write);
    // A key that could not be saved is reported as failure; key has been filled by then, so
    // callers must go by the result.
    return write.error() == QKeychain::NoError;
}
