// Draws the field interface's main window on the demo site, without a display: kuvlocalshot
// <file.png> writes its page "Local status" with the module grid as it opens. The demo database
// must exist ("KUV_DEMO"); no field network is driven (no machine runs), so the grid shows the rows
// as the demo seeded them.
#include "DTconversie.h"
#include "KuvLocal.h"
#include "mainfrm.h"

#include <QApplication>
#include <QTabWidget>
#include <QTextStream>

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: kuvlocalshot <file.png>" << Qt::endl;
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetDateTimeFormats();
    TKuvLocal program;
    if (!program.Start({QStringLiteral("kuvlocal"), QStringLiteral("DEMO")})) {
        err << "kuvlocalshot: " << program.StartError() << Qt::endl;
        return 1;
    }
    TMainForm form(program);
    form.pctlDde->setCurrentIndex(0);
    form.resize(form.sizeHint());
    form.show();
    app.processEvents();
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!form.grab().save(path)) {
        err << "kuvlocalshot: " << path << " cannot be written" << Qt::endl;
        return 1;
    }
    program.Close();
    return 0;
}
