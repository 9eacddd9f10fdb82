// A web page's alerts: the buttons and answers of each kind, the origin's name, and the presenter
// that shows requests one at a time and answers each exactly once.

#include "browser/PageDialog.h"
#include "browser/PageDialogPresenter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {
using Kind = PageDialog::Kind;

// What a page's waiting task got: nothing yet, or its answer (none for Cancel).
struct PageAnswer {
    bool done = false;
    // Counted apart from done, which would look the same after a second resumption.
    int resumed = 0;
    std::optional<QString> value;
};

std::shared_ptr<PageAnswer> ask(PageDialogPresenter &presenter, PageDialog dialog, QObject *window = nullptr)
{
    // Shared by the test and the coroutine, since the answer may arrive after ask has returned.
    auto answer = std::make_shared<PageAnswer>();
    auto task = presenter.present(std::move(dialog), window);
    // The lambda captures nothing and takes what it needs as parameters: these move into the
    // coroutine's frame, while captures would die with the lambda at the end of this statement.
    // The coroutine runs at once up to its first wait, and goes on although its own task is
    // dropped.
    [](QCoro::Task<std::optional<QString>> task, std::shared_ptr<PageAnswer> answer) -> QCoro::Task<void> {
        answer->value = co_await std::move(task);
        answer->done = true;
        ++answer->resumed;
    }(std::move(task), answer);
    return answer;
}
} // namespace

TEST(PageDialog, ButtonsAndAnswersOfEachKind)
{
    struct Case {
        Kind kind;
        bool ok;
        QString field;
        QStringList buttons;
        std::optional<QString> answer;
    };
    const QList<Case> cases{
        {Kind::alert, true, {}, {"OK"}, QString("")},
        {Kind::confirm, true, {}, {"OK", "Cancel"}, QString("")},
        {Kind::confirm, false, {}, {"OK", "Cancel"}, std::nullopt},
        {Kind::prompt, true, "typed", {"OK", "Cancel"}, QString("typed")},
        // An emptied field confirmed answers the empty text, not none.
        {Kind::prompt, true, QString(), {"OK", "Cancel"}, QString("")},
        {Kind::prompt, false, "typed", {"OK", "Cancel"}, std::nullopt},
        {Kind::leave, true, {}, {"Leave", "Stay"}, QString("")},
        {Kind::leave, false, {}, {"Leave", "Stay"}, std::nullopt},
    };
    for (const Case &c : cases) {
        // The dialog's own text "start" must not turn up in an answer: what counts is the text
        // passed to answer().
        const PageDialog dialog{c.kind, "start", "Title", "Message"};
        EXPECT_EQ(dialog.buttons(), c.buttons);
        EXPECT_EQ(dialog.hasField(), c.kind == Kind::prompt);
        const auto answer = dialog.answer(c.ok, c.field);
        // Stops the test on a mismatch, because *c.answer below needs a value.
        ASSERT_EQ(answer.has_value(), c.answer.has_value()) << int(c.kind) << c.ok;
        if (answer) {
            // QString's == takes null and empty as equal, so this needs a check of its own.
            EXPECT_FALSE(answer->isNull());
            EXPECT_EQ(*answer, *c.answer);
        }
    }
}

TEST(PageDialog, OriginNames)
{
    // An IPv6 address gets brackets to keep its colons apart from the port's. Port 0 means no
    // port, a given 443 is shown, and without a host the port is left out.
    EXPECT_EQ(pageOriginName({"::1", 8080}), "[::1]:8080");
    EXPECT_EQ(pageOriginName({"fe80::1", 0}), "[fe80::1]");
    EXPECT_EQ(pageOriginName({"example.com", 0}), "example.com");
    EXPECT_EQ(pageOriginName({"example.com", 443}), "example.com:443");
    EXPECT_EQ(pageOriginName({"", 0}), "This page");
    EXPECT_EQ(pageOriginName({"", 8080}), "This page");
}

TEST(PageDialogPresenter, ShowsARequestAndHandsBackTheAnswer)
{
    PageDialogPresenter presenter;
    QObject window;
    // Set up before asking, as the request is shown within the call to present.
    QSignalSpy shown(&presenter, &PageDialogPresenter::shownChanged);
    auto answer = ask(presenter, {Kind::prompt, "default", "example.com", "Your name?"}, &window);

    EXPECT_TRUE(presenter.showing());
    EXPECT_EQ(presenter.title(), "example.com");
    EXPECT_EQ(presenter.message(), "Your name?");
    EXPECT_EQ(presenter.fieldText(), "default");
    EXPECT_TRUE(presenter.hasField());
    EXPECT_TRUE(presenter.asSheet());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(answer->done);

    // The emptied field is answered as it stands, without falling back to "default".
    presenter.setFieldText("");
    presenter.press(0);
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value, QString(""));
    EXPECT_FALSE(presenter.showing());
    EXPECT_TRUE(presenter.title().isEmpty());

    // A press with nothing shown answers nobody again.
    presenter.press(0);
    EXPECT_EQ(answer->resumed, 1);
}

TEST(PageDialogPresenter, RequestsWaitTheirTurnAndEachIsAnsweredOnce)
{
    PageDialogPresenter presenter;
    auto first = ask(presenter, {Kind::confirm, {}, "a.test", "Leave?"});
    auto second = ask(presenter, {Kind::alert, {}, "b.test", "Saved"});
    EXPECT_FALSE(presenter.asSheet());
    // The request on show counts as well: one shown and one waiting make two.
    EXPECT_EQ(presenter.pending(), 2);
    EXPECT_EQ(presenter.title(), "a.test");

    // The number is a place in buttons(): 1 is Cancel here. The next request comes up within the
    // same call.
    presenter.press(1);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->value, std::nullopt);
    EXPECT_FALSE(second->done);
    EXPECT_EQ(presenter.title(), "b.test");
    EXPECT_EQ(presenter.buttons(), QStringList{"OK"});

    // Dismissing gives no answer even for an alert, whose OK would have given the empty text.
    presenter.dismiss();
    ASSERT_TRUE(second->done);
    EXPECT_EQ(second->value, std::nullopt);
    EXPECT_EQ(first->resumed, 1);
    EXPECT_EQ(second->resumed, 1);
}

TEST(PageDialogPresenter, RequestsLeftWhenItGoesAreCancelled)
{
    auto presenter = std::make_unique<PageDialogPresenter>();
    auto shown = ask(*presenter, {Kind::prompt, "x", "a.test", "?"});
    auto waiting = ask(*presenter, {Kind::confirm, {}, "a.test", "?"});
    // Destroying the presenter resumes both tasks before reset returns; the answers live on in
    // their shared pointers.
    presenter.reset();
    ASSERT_TRUE(shown->done);
    ASSERT_TRUE(waiting->done);
    EXPECT_EQ(shown->value, std::nullopt);
    EXPECT_EQ(waiting->value, std::nullopt);
    EXPECT_EQ(shown->resumed + waiting->resumed, 2);
}
