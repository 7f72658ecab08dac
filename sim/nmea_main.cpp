// kylith-nmea-drive: writes the simulator's drive as an NMEA log for the application's GPS
// replay (KL_NMEA_LOG). sim/drive.nmea is this tool's output with its defaults.
#include "DriveProfile.h"
#include "NmeaDrive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kylith-nmea-drive"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the simulator's --drive profile as an NMEA log."));
    parser.addHelpOption();
    QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Fixes per second."), QStringLiteral("hz"),
                                  QStringLiteral("10"));
    QCommandLineOption cyclesOption(QStringLiteral("cycles"), QStringLiteral("Drive cycles to write."),
                                    QStringLiteral("n"), QStringLiteral("1"));
    parser.addOption(rateOption);
    parser.addOption(cyclesOption);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The log to write."));
    parser.process(app);

    QTextStream err(stderr);
    bool rateOk = false, cyclesOk = false;
    // The rate must be greater than 0 and at most 100, cycles must be at least 1, and exactly one
    // file must be named.
    const double rate = parser.value(rateOption).toDouble(&rateOk);
    const int cycles = parser.value(cyclesOption).toInt(&cyclesOk);
    if (parser.positionalArguments().size() != 1 || !rateOk || rate <= 0 || rate > 100 || !cyclesOk || cycles < 1) {
        // showHelp prints the help text and exits the process with code 2.
        parser.showHelp(2);
    }
    QFile file(parser.positionalArguments().first());
    // Truncate replaces any existing log at that path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        err << "kylith-nmea-drive: cannot write " << file.fileName() << Qt::endl;
        return 1;
    }
    // The log lasts cycles × klSimDriveCycleSeconds, with rate fixes per second. Example: --cycles
    // 2 --rate 10 writes two drive cycles at ten fixes a second.
    file.write(KLNmeaDrive::log(cycles * klSimDriveCycleSeconds, rate));
    return 0;
}
