// Saves one file the way the fixer does, so that a test can kill the process
// at any point of the save and check what a crash leaves.
//
//   sorvanel-save-child <application name> <file> <title> <comment>
//
// The application name places the journal of saves in the data folder of the
// test that starts it. Prints "saving" when the save begins, then "saved" and
// exits with 0 when it worked.

#include "model/fix.h"
#include "model/tags.h"
#include "model/track.h"
#include "tags/genericformat.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    QCoreApplication::setApplicationName(arguments.at(1));
    const QString path = arguments.at(2);
    Track track;
    track.setTags(GenericFormat::load(path));
    if (!track.getTags())
        return 3;
    Fix fix(&track);
    fix.title = arguments.at(3);
    fix.comment = arguments.at(4);
    // Process start-up is over: the test times its kills from here.
    QTextStream(stdout) << "saving" << Qt::endl;
    const SaveResult result = GenericFormat::save(path, &fix);
    if (!result.isDone()) {
        QTextStream(stderr) << result.reason() << "\n";
        return 1;
    }
    QTextStream(stdout) << "saved\n";
    return 0;
}
