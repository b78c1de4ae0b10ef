#include "platform/url_opener.h"

#include <QCoroProcess>
#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

bool SystemUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> SystemUrlOpener::canOpen(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    // Only a well-formed scheme reaches the query: it is one argument of the list, never part
    // of a shell line, and a scheme is letters, digits, "+", "-" and "." after a letter.
    static const QRegularExpression wellFormed(QStringLiteral("\\A[a-z][a-z0-9+.-]*\\z"));
    if (!wellFormed.match(scheme).hasMatch())
        co_return false;
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("xdg-mime"));
    process->setArguments({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    auto wrapped = qCoro(*process);
    if (!co_await wrapped.waitForStarted(std::chrono::milliseconds(2s)))
        co_return false;
    if (!co_await wrapped.waitForFinished(std::chrono::milliseconds(3s)))
        co_return false;   // the process is ended with its owner
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return false;
    co_return !process->readAllStandardOutput().trimmed().isEmpty();
}
