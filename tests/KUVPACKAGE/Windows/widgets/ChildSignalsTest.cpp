#include "widgets/ChildSignals.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A form whose edit reports its leaving to the form, and which counts the reports in an outside
// counter: after the form's own destructor no report may arrive.
class Form : public QWidget {
public:
    Form(int &left, bool detach) : m_detach(detach)
    {
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addWidget(new QPushButton(QStringLiteral("OK"), this));
        // The count lives outside: the report must not touch the form, which may be half gone.
        connect(edit, &QLineEdit::editingFinished, this, [&left] { ++left; });
    }
    ~Form() override
    {
        if (m_detach)
            DisconnectChildSignals(this);
    }
    QLineEdit *edit = nullptr;

private:
    bool m_detach;
};

TEST(ChildSignals, AnEditLeftWhileItsFormIsTakenDownNoLongerReachesTheForm)
{
    for (const bool detach : {false, true}) {
        int left = 0;
        {
            auto *form = new Form(left, detach);
            form->show();
            form->activateWindow();
            form->edit->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(form->edit->hasFocus());
            // Typed and not yet left: the edit reports its leaving when the form goes.
            QTest::keyClicks(form->edit, QStringLiteral("abc"));
            delete form;
        }
        // Without the call the edit's focus-out reaches the half-destroyed form; with it, nothing does.
        EXPECT_EQ(left, detach ? 0 : 1) << "detach " << detach;
    }
}

TEST(ChildSignals, OtherReceiversOfTheChildrenKeepTheirConnections)
{
    QWidget form;
    QObject outside;
    auto *edit = new QLineEdit(&form);
    int toForm = 0, toOutside = 0;
    QObject::connect(edit, &QLineEdit::textChanged, &form, [&] { ++toForm; });
    QObject::connect(edit, &QLineEdit::textChanged, &outside, [&] { ++toOutside; });
    DisconnectChildSignals(&form);
    edit->setText(QStringLiteral("x"));
    EXPECT_EQ(toForm, 0);
    EXPECT_EQ(toOutside, 1);
}

} // namespace
