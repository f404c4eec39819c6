// Makes the console's help document: a page of simple HTML laid out as a PDF by the toolkit's own
// text layout, so that the build needs no converter from outside.
//   kuvhelp SOURCE.html TARGET.pdf
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kuvhelp SOURCE.html TARGET.pdf\n");
        return 2;
    }
    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kuvhelp: %s: %s\n", qPrintable(args.at(1)), qPrintable(source.errorString()));
        return 1;
    }
    const QString html = QString::fromUtf8(source.readAll());

    QPdfWriter pdf(args.at(2));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                  QPageLayout::Millimeter));
    pdf.setTitle(QStringLiteral("KUV"));
    pdf.setCreator(QStringLiteral("kuvhelp"));
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setHtml(html);
    // Without a page size of its own the document is laid out on the writer's pages at their
    // resolution, the text at its point size.
    document.print(&pdf);
    // A document that could not be written leaves no file behind that F1 would open.
    if (!QFile::exists(args.at(2)) || QFile(args.at(2)).size() == 0) {
        std::fprintf(stderr, "kuvhelp: %s was not written\n", qPrintable(args.at(2)));
        QFile::remove(args.at(2));
        return 1;
    }
    return 0;
}
