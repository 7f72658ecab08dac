// kylith-sim: the simulated adapter on loopback, for trying the application by hand.
#include "SimAdapter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kylith-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated ELM327/STN OBD adapter on 127.0.0.1"));
    parser.addHelpOption();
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
    parser.addOption(portOption);
    parser.addOption(nulOption);
    parser.addOption(quietOption);
    parser.addOption(engineOffOption);
    parser.addOption(unpatchedOption);
    parser.addOption(fd02Option);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream err(stderr);
    if (!ok || port > 65535) {
        err << "kylith-sim: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    KLSimAdapter sim;
    klSimBuildDefaultCar(sim);
    if (parser.isSet(engineOffOption))
        sim.engine().rpm = 0;
    if (parser.isSet(unpatchedOption))
        sim.engine().plexmap.installed = false;
    if (parser.isSet(fd02Option))
        sim.engine().plexmap.protocolVersion = 2;
    if (parser.isSet(nulOption))
        sim.linePrefix = QByteArray(2, '\0');
    if (!sim.listen(quint16(port))) {
        err << "kylith-sim: cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "kylith-sim listening on 127.0.0.1:" << sim.port() << Qt::endl;
    if (!parser.isSet(quietOption))
        QObject::connect(&sim, &KLSimAdapter::commandReceived, &app,
                         [&out](const QString &cmd) { out << "<- " << cmd << Qt::endl; });
    return app.exec();
}
