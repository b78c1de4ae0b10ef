/*
 * Checks how the App library finds, loads and uses its camera, QR decoder and positioning modules,
 * both when they are present and when they are not. The run without modules happens in a child
 * process, because the modules stay loaded for the life of a process. That child is this same
 * program, started with one test function named and an environment variable set. The other tests
 * use the real modules through the same factory functions, and accept a machine with no camera or
 * position service. Load errors are tested by calling the loader directly with chosen folders.
 */
#include "platform/camera_frames.h"
#include "platform/image_picker.h"
#include "platform/location.h"
#include "platform/platform_modules.h"
#include "platform/qr_scanner.h"
#include "shared/widgets/qr_code.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set in the child run that finds no module at all.
constexpr const char *noModulesVariable = "PENVIRA_TEST_NO_MODULES";

} // namespace

// The camera, the QR decoder and the position source are libraries the App library loads on
// first use. Each loads here for real, once, and answers (headless: without a camera or a
// position service, as a machine without them would).
class TestPlatformModules : public QObject {
    Q_OBJECT

private slots:
    // A module is loaded once per process, so the machine without modules gets a run of its
    // own: every seam answers "not available" there, as on a machine without the device.
    void missingModulesLeaveTheSeamsUnavailable()
    {
        // The parent only starts the child and judges its exit; the checks further down run in the
        // child, where the variable is set.
        if (!qEnvironmentVariableIsSet(noModulesVariable)) {
            QTemporaryDir empty;
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The variable does two jobs: being set marks the child run, and its value is the
            // empty folder to search. The folder is deleted when the parent returns, so the parent
            // has to wait for the child first.
            environment.insert(QString::fromLatin1(noModulesVariable), empty.path());
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {u"missingModulesLeaveTheSeamsUnavailable"_s});
            QVERIFY(child.waitForFinished(120000));
            // An exit code means something only after a normal exit, so a crash is ruled out
            // first. Qt Test then returns 0 only if no check failed in the child.
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            return;
        }

        // Must come before the first use of a module, because the outcome of that first use holds
        // for the rest of the process.
        PlatformModules::setSearchFoldersForTesting({qEnvironmentVariable(noModulesVariable)});
        // Expected messages are registered before the code that logs them. Each one also acts as a
        // check: the test fails if the message never arrives.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^\\[WARNING\\] No module libpenvira_camera\\.so in .*: not available$"_s));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^\\[WARNING\\] No module libpenvira_qr_decoder\\.so in .*: not available$"_s));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^\\[WARNING\\] No module libpenvira_positioning\\.so in .*: not available$"_s));

        const std::unique_ptr<QrScanner> scanner(QrScanning().createScanner(nullptr));
        QSignalSpy failed(scanner.get(), &QrScanner::failed);
        scanner->start();
        // The failure must not be emitted inside start(), so a caller that connects right after
        // starting still hears it.
        QVERIFY(failed.isEmpty());   // on a later turn, as a camera would
        QVERIFY(failed.wait());
        QCOMPARE(failed.first().first().value<QrScanner::Failure>(), QrScanner::Failure::NoCamera);
        QVERIFY(!scanner->isActive());

        // Making a code needs no module, so the image is real and the empty result comes from the
        // absent decoder.
        const std::optional<QrCode> code = QrCode::encode(u"PICKUP-1"_s);
        QCOMPARE(decodeQrCodes(code->toImage(200)), QStringList());

        const std::unique_ptr<CameraFrames> frames(openDefaultCamera(nullptr));
        QCOMPARE(QCoro::waitFor(frames->takePicture()).error, u"No camera available"_s);

        DesktopImagePicker picker;
        const PickedImage shot = QCoro::waitFor(picker.pickImage(ImageSource::camera, QSize(100, 100), {}));
        QCOMPARE(shot.error, u"No camera found"_s);
        QVERIFY(!shot.hasImage());

        const std::unique_ptr<Location> location = makeDefaultLocation();
        QCOMPARE(QCoro::waitFor(location->isLocationServiceEnabled()), false);
        const PositionResult position =
            QCoro::waitFor(location->currentPosition(std::chrono::milliseconds(50), PositionAccuracy::High));
        QVERIFY(!position.fix);
        QCOMPARE(position.error, u"Location services are not available"_s);
    }

    void modulesAreLookedForBesideTheAppLibrary()
    {
        if (qEnvironmentVariableIsSet(noModulesVariable))
            QSKIP("the run without modules");
        // dladdr finds which loaded library holds an address. The scanner's meta object is used as
        // an address inside the App library, and canonicalPath() then gives that library's folder
        // with symbolic links resolved.
        Dl_info info{};
        QVERIFY(dladdr(&QrScanner::staticMetaObject, &info) != 0);
        const QString appFolder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
        // value(0) yields an empty string for an empty list, so having no search folders fails the
        // comparison instead of reading past the end.
        QCOMPARE(PlatformModules::searchFolders().value(0), appFolder);
        for (auto module : {PlatformModules::Module::Camera, PlatformModules::Module::QrDecoder,
                            PlatformModules::Module::Positioning})
            QVERIFY2(QFile::exists(QDir(appFolder).filePath(PlatformModules::fileName(module))),
                     qPrintable(PlatformModules::fileName(module)));
    }

    void qrDecoderModuleReadsACode()
    {
        // The child is told to run one function only; this skip covers a run where the variable is
        // set for the whole program.
        if (qEnvironmentVariableIsSet(noModulesVariable))
            QSKIP("the run without modules");
        QVERIFY(PlatformModules::qrDecoder() != nullptr);
        const std::optional<QrCode> code = QrCode::encode(u"PICKUP-4711"_s);
        QVERIFY(code);
        QCOMPARE(decodeQrCodes(code->toImage(300)), QStringList{u"PICKUP-4711"_s});
        QCOMPARE(decodeQrCodes(QImage()), QStringList());
    }

    void cameraModuleMakesTheScannerAndTheCamera()
    {
        if (qEnvironmentVariableIsSet(noModulesVariable))
            QSKIP("the run without modules");
        CameraModule *camera = PlatformModules::camera();
        QVERIFY(camera != nullptr);
        QCOMPARE(PlatformModules::camera(), camera);   // loaded once

        const std::unique_ptr<QrScanner> scanner(QrScanning().createScanner(nullptr));
        // The concrete class is checked by name through the meta object, so the test needs no
        // declaration of it.
        QCOMPARE(scanner->metaObject()->className(), "CameraQrScanner");
        if (!camera->hasCamera()) {
            QSignalSpy failed(scanner.get(), &QrScanner::failed);
            scanner->start();
            // The signal may come during start() or later. Calling wait() alone would time out if
            // it had already arrived.
            QVERIFY(failed.size() == 1 || failed.wait());
            QCOMPARE(failed.first().first().value<QrScanner::Failure>(), QrScanner::Failure::NoCamera);
            QVERIFY(!scanner->isActive());

            const std::unique_ptr<CameraFrames> frames(openDefaultCamera(nullptr));
            const CapturedPicture picture = QCoro::waitFor(frames->takePicture());
            QVERIFY(picture.encoded.isEmpty());
            QVERIFY(!picture.error.isEmpty());
        }
    }

    void positioningModuleAnswers()
    {
        if (qEnvironmentVariableIsSet(noModulesVariable))
            QSKIP("the run without modules");
        // True for an unset variable as well as an empty one.
        QVERIFY(qEnvironmentVariableIsEmpty("PENVIRA_NMEA_REPLAY"));
        QVERIFY(PlatformModules::positioning() != nullptr);
        const std::unique_ptr<Location> location = makeDefaultLocation();
        // A source or none, but an answer either way; without a service no position is offered.
        const bool enabled = QCoro::waitFor(location->isLocationServiceEnabled());
        const LocationPermission permission = QCoro::waitFor(location->checkPermission());
        QVERIFY(permission == LocationPermission::WhileInUse || permission == LocationPermission::Denied);
        if (!enabled) {
            const PositionResult result = QCoro::waitFor(location->currentPosition(std::chrono::milliseconds(50),
                                                                                   PositionAccuracy::Medium));
            QVERIFY(!result.fix);
            QVERIFY(!result.error.isEmpty());
        }
    }

    void loadFailuresSayWhy()
    {
        QTemporaryDir empty;
        const PlatformModules::Loaded missing = PlatformModules::load(u"libpenvira_camera.so"_s, {empty.path()});
        QCOMPARE(missing.entry, nullptr);
        QVERIFY2(missing.error.contains(u"libpenvira_camera.so"_s) && missing.error.contains(empty.path()),
                 qPrintable(missing.error));

        QFile broken(empty.filePath(u"libpenvira_camera.so"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
        // Closing writes out the buffered bytes, so the loader meets a file with the wrong content
        // and not an empty one.
        broken.close();
        const PlatformModules::Loaded unloadable = PlatformModules::load(u"libpenvira_camera.so"_s, {empty.path()});
        QCOMPARE(unloadable.entry, nullptr);
        QVERIFY2(unloadable.error.contains(u"does not load"_s), qPrintable(unloadable.error));

        // A library that is no module: the App library itself has no entry.
        Dl_info info{};
        QVERIFY(dladdr(&QrScanner::staticMetaObject, &info) != 0);
        const QFileInfo app(QString::fromLocal8Bit(info.dli_fname));
        // This library is already loaded in the process, so opening it works and only the search
        // for the entry fails.
        const PlatformModules::Loaded noEntry = PlatformModules::load(app.fileName(), {app.canonicalPath()});
        QCOMPARE(noEntry.entry, nullptr);
        QVERIFY2(noEntry.error.contains(u"has no entry"_s), qPrintable(noEntry.error));
    }
};

// Creates the application object that the event loop waits rely on, and reads the function name
// the parent passes to its child.
QTEST_MAIN(TestPlatformModules)
#include "tst_platform_modules.moc"
