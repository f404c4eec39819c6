// kuvdemo <database directory>: seeds the demo site into a database the engine has made (once),
// and keeps its duty roster running from today.
#include "DemoSite.h"

#include "tablestore/TableStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: kuvdemo <database directory>" << Qt::endl;
        return 3;
    }
    try {
        TDatabase db(args[1]);
        db.open();
        const bool made = DemoSite::Seed(db, QDate::currentDate());
        db.close();
        err << (made ? "kuvdemo: demo site written to " : "kuvdemo: demo site present in ") << args[1] << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << "kuvdemo: " << e.what() << Qt::endl;
        return 1;
    }
}
