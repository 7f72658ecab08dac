// kylith-sim: the simulated adapter on loopback, for trying the application by hand.
#include "DriveProfile.h"
#include "SimAdapter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kylith-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated ELM327/STN OBD adapter on 127.0.0.1"));
    parser.addHelpOption();
    // The value 0 lets listen() choose a port; the program then prints the chosen one from
    // sim.port().
    QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("TCP port on 127.0.0.1 (0 picks a free one)."),
                                  QStringLiteral("port"), QStringLiteral("35000"));
    QCommandLineOption quietOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Do not print the commands received."));
    QCommandLineOption engineOffOption(QStringLiteral("engine-off"),
                                       QStringLiteral("Ignition on, engine stopped (0 rpm)."));
    QCommandLineOption unpatchedOption(QStringLiteral("unpatched"),
                                       QStringLiteral("A stock ECU without the Plexmap patch."));
    QCommandLineOption fd02Option(QStringLiteral("fd02"),
                                  QStringLiteral("A patch that only speaks the FD02 routine form."));
    QCommandLineOption nulOption(QStringLiteral("nul-lines"),
                                 QStringLiteral("Put NUL bytes before every answer line, as cheap clones do."));
    QCommandLineOption driveOption(QStringLiteral("drive"),
                                   QStringLiteral("Play a repeating drive (idle, a full-throttle pull, a shift, a coast "
                                                  "down, a pause) instead of the standing car."));
    QCommandLineOption latencyOption(QStringLiteral("latency"),
                                     QStringLiteral("Wait this many milliseconds before each answer, as a real adapter does."),
                                     QStringLiteral("ms"), QStringLiteral("0"));
    QCommandLineOption alertOption(QStringLiteral("act-alert"),
                                   QStringLiteral("Send an unsolicited \"ACT ALERT\" (with its prompt) before every answer."));
    // The given delay also turns on holding back every 5th answer. A value of 0 leaves every
    // answer on time.
    QCommandLineOption lateOption(QStringLiteral("late"),
                                  QStringLiteral("Hold every 5th answer back this many milliseconds on the link."),
                                  QStringLiteral("ms"), QStringLiteral("0"));
    // QCommandLineParser lists options in --help in the order they are added.
    parser.addOption(alertOption);
    parser.addOption(lateOption);
    parser.addOption(driveOption);
    parser.addOption(latencyOption);
    parser.addOption(portOption);
    parser.addOption(nulOption);
    parser.addOption(quietOption);
    parser.addOption(engineOffOption);
    parser.addOption(unpatchedOption);
    parser.addOption(fd02Option);
    parser.process(app);

    bool ok = false;
    // A value that is not a number sets ok to false. Values above 65535 are rejected before the
    // cast to quint16, so they cannot wrap. Bad arguments exit with code 2 and a failure to listen
    // exits with 1.
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream err(stderr);
    if (!ok || port > 65535) {
        err << "kylith-sim: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    // The latency option has the same checks as the late option: it must be a number and cannot be
    // negative.
    const int latency = parser.value(latencyOption).toInt(&ok);
    if (!ok || latency < 0) {
        err << "kylith-sim: invalid latency " << parser.value(latencyOption) << Qt::endl;
        return 2;
    }

    const int late = parser.value(lateOption).toInt(&ok);
    if (!ok || late < 0) {
        err << "kylith-sim: invalid late answer delay " << parser.value(lateOption) << Qt::endl;
        return 2;
    }

    KLSimAdapter sim;
    if (parser.isSet(alertOption))
        sim.unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
    // lateEvery is 5 only when a delay was given. Otherwise it is 0, and no answer is held back.
    sim.lateEvery = late > 0 ? 5 : 0;
    sim.lateAnswerMs = late;
    // The command-line overrides below are applied after the default car is built, and they change
    // its engine.
    klSimBuildDefaultCar(sim);
    sim.latencyMs = latency;
    if (parser.isSet(engineOffOption))
        sim.engine().applyState(klSimEngineState(0, 0, 0));
    // The timer is declared outside the if block because the drive lambda captures it by
    // reference, and it must live until app.exec() returns. It is started only when --drive is
    // given.
    QElapsedTimer driveClock;
    if (parser.isSet(driveOption)) {
        driveClock.start();
        sim.engine().followDrive([&driveClock] { return double(driveClock.elapsed()) / 1000.0; });
    }
    if (parser.isSet(unpatchedOption))
        sim.engine().plexmap.installed = false;
    if (parser.isSet(fd02Option))
        sim.engine().plexmap.protocolVersion = 2;
    // Every answer line then starts with two NUL bytes.
    if (parser.isSet(nulOption))
        sim.linePrefix = QByteArray(2, '\0');
    if (!sim.listen(quint16(port))) {
        err << "kylith-sim: cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "kylith-sim listening on 127.0.0.1:" << sim.port() << Qt::endl;
    // With --quiet nothing is connected, so received commands are not printed. Otherwise each one
    // is printed as "<- command".
    if (!parser.isSet(quietOption))
        QObject::connect(&sim, &KLSimAdapter::commandReceived, &app,
                         [&out](const QString &cmd) { out << "<- " << cmd << Qt::endl; });
    return app.exec();
}
