// The cards that act: tool calls with their output and diffs, approvals and questions.

#include "TranscriptViewFixture.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QFont>
#include <QSignalSpy>

namespace {

// Loads one card at a time into the transcript view, clicks and types in it, and checks what it
// then shows and what it asks for. Items come from the fixture's chat by id or are built here in
// the state a test needs. Answers leave through the connection, which records them, while requests
// to the app around the cards leave as signals of the context. Sending is not immediate, so the
// tests wait for the request before they read the last one sent. After a change from outside the
// card, most tests drain the event loop before they look.
class CardViewTest : public TranscriptViewTest {
protected:
    // An approval nobody has answered yet. Its options are listed as once, always, no, and each
    // has an id, a label and a kind. The action hash is what makes it a request to be signed, so
    // without it the card has no signing caption.
    ApprovalItem openApproval(bool signs)
    {
        ApprovalItem item;
        item.id = QStringLiteral("approval:x");
        item.request.approvalId = QStringLiteral("x");
        item.request.title = QStringLiteral("git push");
        item.request.options = {{QStringLiteral("once"), QStringLiteral("Allow once"), QStringLiteral("allow_once")},
                                {QStringLiteral("always"), QStringLiteral("Always allow"), QStringLiteral("allow_always")},
                                {QStringLiteral("no"), QStringLiteral("Decline"), QStringLiteral("reject_once")}};
        if (signs)
            item.request.actionHash = QStringLiteral("hash");
        return item;
    }

    // The form is built from the schema text. Text that does not parse gives an empty object in Qt
    // and not an error, so a slip in a schema shows up as a question without its fields.
    QuestionItem question(const char *schema)
    {
        QuestionItem item;
        item.id = QStringLiteral("question:q");
        item.request.questionId = QStringLiteral("q");
        item.request.message = QStringLiteral("Which ones?");
        item.request.schema = JSONValue::fromJson(QJsonDocument::fromJson(schema).object());
        return item;
    }

    // Scene coordinates, so that items under different parents can be compared.
    double sceneX(const QString &name) { return item(name)->mapToScene({0, 0}).x(); }

    // An opened body is laid out under its header on the window's next polish: until then it
    // covers the header, and a click on the header would land in the body. A person clicks a
    // drawn frame, so the tests wait for it too.
    bool laidOutUnderHeader(const QString &body)
    {
        // Both items are looked up again on each try, since the body may not exist at first. The
        // wait ends once the top of the body is at or below the bottom edge of the header.
        return waitFor([&] {
            QQuickItem *header = item(QStringLiteral("toolHeader"));
            return item(body) && header
                && item(body)->mapToScene(QPointF(0, 0)).y() >= header->mapToScene(QPointF(0, header->height())).y();
        });
    }
};

TEST_F(CardViewTest, AToolCallOpensToItsOutputAndDiffs)
{
    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("tool:run-1"))));
    EXPECT_EQ(property(QStringLiteral("toolTitle"), "plainText").toString(), QStringLiteral("npm test -- login"));
    EXPECT_EQ(property(QStringLiteral("toolSymbol"), "name").toString(), QStringLiteral("terminal"));
    EXPECT_TRUE(visible(QStringLiteral("toolStatus")));
    EXPECT_FALSE(visible(QStringLiteral("toolSpinner")));
    // A closed card has no output item at all, which a null result shows and a check for
    // visibility alone would not.
    EXPECT_EQ(find(QStringLiteral("toolOutput")), nullptr);

    click(QStringLiteral("toolHeader"));
    ASSERT_TRUE(visible(QStringLiteral("toolOutput")));
    // The fence is gone; a short output has only its copy button.
    EXPECT_TRUE(property(QStringLiteral("outputText"), "text").toString().startsWith(QStringLiteral("> app@1.0.0 test")));
    EXPECT_FALSE(visible(QStringLiteral("footerShowAll")));
    EXPECT_FALSE(visible(QStringLiteral("footerWholeOutput")));
    click(QStringLiteral("outputCopy"));
    // Ending on the last line of the output also proves that the closing fence was left out of the
    // copy.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("Tests: 1 failed, 4 passed")));
    ASSERT_TRUE(laidOutUnderHeader(QStringLiteral("toolOutput")));
    click(QStringLiteral("toolHeader"));
    EXPECT_EQ(find(QStringLiteral("toolOutput")), nullptr);

    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("tool:edit-1"))));
    EXPECT_EQ(property(QStringLiteral("toolTitle"), "plainText").toString(), QStringLiteral("Return 401 for a wrong password"));
    EXPECT_EQ(property(QStringLiteral("toolSubtitle"), "plainText").toString(), QStringLiteral("Edit src/login.ts"));
    click(QStringLiteral("toolHeader"));
    // The diff is waited for, unlike the plain output above, which is checked right after the
    // click.
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("diffBody")); }));
    EXPECT_EQ(property(QStringLiteral("diffFileName"), "plainText").toString(), QStringLiteral("login.ts"));
    EXPECT_EQ(text(QStringLiteral("diffFolder")), QStringLiteral("/home/me/app/src"));
    EXPECT_EQ(text(QStringLiteral("diffAdded")), QStringLiteral("+1"));
    // The escape takes exactly four hex digits, so this is the minus sign U+2212 followed by a 1,
    // not a hyphen.
    EXPECT_EQ(text(QStringLiteral("diffRemoved")), QStringLiteral("\u22121"));
    EXPECT_FALSE(visible(QStringLiteral("diffNewBadge")));
    EXPECT_TRUE(property(QStringLiteral("diffLines"), "text").toString().contains(QStringLiteral("return 401;")));

    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("tool:run-3"))));
    // The running call is the reverse of the finished one above: the spinner stands where the
    // status would be.
    EXPECT_TRUE(visible(QStringLiteral("toolSpinner")));
    EXPECT_FALSE(visible(QStringLiteral("toolStatus")));
}

TEST_F(CardViewTest, CardsShareTheirOpenStateThroughTheContext)
{
    // With sharing on, the context holds which cards are open. The test goes both ways: the
    // context opens the card, and a click on the header closes it in the context.
    context->setSharesOpenTools(true);
    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("tool:run-1"))));
    EXPECT_EQ(find(QStringLiteral("toolOutput")), nullptr);
    // Find in chat opens the card that holds a match.
    context->setToolOpen(QStringLiteral("tool:run-1"), true);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("toolOutput")));
    ASSERT_TRUE(laidOutUnderHeader(QStringLiteral("toolOutput")));
    click(QStringLiteral("toolHeader"));
    EXPECT_FALSE(context->isToolOpen(QStringLiteral("tool:run-1")));
}

TEST_F(CardViewTest, AShortenedOutputOffersItsWholeOutput)
{
    ToolCallItem call;
    call.id = QStringLiteral("tool:big");
    call.title = QStringLiteral("cat big.log");
    call.status = QStringLiteral("completed");
    call.output = QStringLiteral("start\n\u2026");
    // The number of the event that holds the full output. The button asks for that event, so the
    // same 7 must come back as the seq of the request.
    call.trimmedSeq = 7;
    ASSERT_TRUE(loadItem(call));
    click(QStringLiteral("toolHeader"));
    EXPECT_TRUE(visible(QStringLiteral("footerWholeOutput")));
    click(QStringLiteral("wholeOutputButton"));
    ASSERT_TRUE(waitFor([&] { return sentMethods().contains(QStringLiteral("session.event")); }));
    EXPECT_EQ(connection.sent.last().params.value(QStringLiteral("seq")).toInteger(), 7);
}

TEST_F(CardViewTest, AnOpenApprovalAnswersWithTheOptionPressed)
{
    ASSERT_TRUE(loadItem(openApproval(false)));
    EXPECT_TRUE(visible(QStringLiteral("approvalOpen")));
    EXPECT_EQ(text(QStringLiteral("approvalTitle")), QStringLiteral("git push"));
    // The first option stands rightmost; no caption without a signature.
    EXPECT_LT(sceneX(QStringLiteral("option-no")), sceneX(QStringLiteral("option-always")));
    EXPECT_LT(sceneX(QStringLiteral("option-always")), sceneX(QStringLiteral("option-once")));
    EXPECT_FALSE(visible(QStringLiteral("signingCaption")));

    click(QStringLiteral("option-always"));
    ASSERT_TRUE(waitFor([&] { return sentMethods().contains(QStringLiteral("approval.respond")); }));
    // What is sent is the option's id, "always", and neither its label nor its kind
    // "allow_always".
    EXPECT_EQ(connection.sent.last().params.value(QStringLiteral("option_id")).toString(), QStringLiteral("always"));
    // Sending an answer does not settle the request: the buttons are enabled again and the card
    // still has no outcome to show.
    ASSERT_TRUE(waitFor([&] { return enabled(QStringLiteral("approvalButtons")); }));
    // The card stays open until the daemon reports the outcome.
    EXPECT_TRUE(visible(QStringLiteral("approvalOpen")));
}

TEST_F(CardViewTest, ASignedRequestSaysHowItIsSigned)
{
    ASSERT_TRUE(loadItem(openApproval(true)));
    ASSERT_TRUE(visible(QStringLiteral("signingCaption")));
    EXPECT_EQ(text(QStringLiteral("signingCaption")),
              QStringLiteral("Signed with this device's approval key, kept in your desktop keyring"));
}

TEST_F(CardViewTest, ASigningCaptionWrapsWithinANarrowCard)
{
    // At 280 wide the caption does not fit on one line, so it has to wrap.
    ASSERT_TRUE(loadItem(openApproval(true), QSize(280, 900)));
    QQuickItem *caption = item(QStringLiteral("signingCaption"));
    QQuickItem *card = item(QStringLiteral("approvalOpen"));
    ASSERT_TRUE(caption && card);
    // Measures what the caption's children cover and not the caption's own box, since text could
    // run past a box that itself fits.
    const QRectF captionBox = caption->mapRectToScene(caption->childrenRect());
    const QRectF cardBox = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // Half a pixel is allowed for fractions in the layout.
    EXPECT_LE(captionBox.right(), cardBox.right() + 0.5);
    // The words go on a second line rather than past the card's edge.
    EXPECT_GT(caption->height(), 1.5 * caption->property("font").value<QFont>().pixelSize());
}

TEST_F(CardViewTest, AnAnsweredApprovalShowsItsOutcomeAndUnfolds)
{
    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("approval:a2"))));
    EXPECT_FALSE(visible(QStringLiteral("approvalOpen")));
    EXPECT_EQ(text(QStringLiteral("outcomeText")), QStringLiteral("Approved on this device"));
    EXPECT_EQ(property(QStringLiteral("outcomeSymbol"), "name").toString(), QStringLiteral("checkmark.shield"));
    EXPECT_FALSE(visible(QStringLiteral("outcomeTitle")));
    // The outcome line works as the toggle: folded it shows the result alone, unfolded also what
    // was asked.
    click(QStringLiteral("approvalOutcome"));
    EXPECT_TRUE(visible(QStringLiteral("outcomeTitle")));
    EXPECT_EQ(text(QStringLiteral("outcomeTitle")), QStringLiteral("git push origin main"));
    // Handed another request (as the list hands its rows on), the card shows it folded.
    ApprovalItem other = *itemNamed(QStringLiteral("approval:a2")).as<ApprovalItem>();
    // Only the id is changed. The outcome and title are the same as before, so folding again can
    // come from nothing but the card noticing a different request.
    other.id = QStringLiteral("approval:other");
    // Sets the item on the card that is already there. Loading it with loadItem would give a fresh
    // start and prove nothing about state left over from the first request.
    root()->setProperty("item", QVariant::fromValue(TranscriptItem(other)));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("outcomeText")));
    EXPECT_FALSE(visible(QStringLiteral("outcomeTitle")));

    // A find match in the title of a folded card unfolds it.
    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("approval:a2"))));
    // The card was loaded again just above and is folded, so only the match in its title can open
    // it.
    context->setFindHighlight(
        FindHighlight{QStringLiteral("push"),
                      FindMatch{QStringLiteral("approval:a2"), QStringLiteral("approval:a2"), QStringLiteral("title"), 0, false},
                      {QStringLiteral("approval:a2")}});
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("outcomeTitle")));
}

TEST_F(CardViewTest, AQuestionIsAnsweredFromItsForm)
{
    ASSERT_TRUE(loadItem(question(R"({"type":"object","properties":{
        "states":{"type":"array","title":"States","items":{"enum":["locked","expired","disabled"]}},
        "retries":{"type":"integer","title":"Retries"}},"required":["states"]})")));
    EXPECT_EQ(text(QStringLiteral("questionMessage")), QStringLiteral("Which ones?"));
    // "states" is required and still empty. "retries" is optional and does not hold the button
    // back.
    EXPECT_FALSE(enabled(QStringLiteral("submitButton")));
    // Picked in the opposite order to the schema, where locked comes before disabled. The answer
    // below is expected in the schema's order, whatever the order of the clicks.
    click(QStringLiteral("choice-disabled"));
    click(QStringLiteral("choice-locked"));
    EXPECT_EQ(property(QStringLiteral("choice-locked"), "selected").toBool(), true);
    EXPECT_TRUE(enabled(QStringLiteral("submitButton")));
    QObject *number = find(QStringLiteral("numberField"));
    ASSERT_NE(number, nullptr);
    number->setProperty("text", QStringLiteral(" 3.7 "));
    // Setting the text from code does not emit textEdited, which Qt Quick keeps for input by the
    // user. Without this call the form would not hear of the new number.
    QMetaObject::invokeMethod(number, "textEdited");
    click(QStringLiteral("submitButton"));
    ASSERT_TRUE(waitFor([&] { return sentMethods().contains(QStringLiteral("question.answer")); }));
    const QJsonObject params = connection.sent.last().params;
    EXPECT_EQ(params.value(QStringLiteral("action")).toString(), QStringLiteral("accept"));
    const QJsonObject content = params.value(QStringLiteral("content")).toObject();
    EXPECT_EQ(content.value(QStringLiteral("states")).toArray(),
              (QJsonArray{QStringLiteral("locked"), QStringLiteral("disabled")}));
    // The field is an integer, so " 3.7 " loses its spaces and is rounded to 4.
    EXPECT_EQ(content.value(QStringLiteral("retries")).toDouble(), 4);
}

TEST_F(CardViewTest, EachFieldMakesOnlyItsOwnControl)
{
    // "mode_custom" is the free answer that goes with "mode". It becomes the other field of that
    // choice and not a text field of its own, which is why only "note" counts as a text field
    // below.
    ASSERT_TRUE(loadItem(question(R"({"type":"object","properties":{
        "mode":{"type":"string","title":"Mode","enum":["fast","safe"]},
        "mode_custom":{"type":"string","title":"Another mode"},
        "verbose":{"type":"boolean","title":"Verbose"},
        "note":{"type":"string","title":"Note"}}})")));
    // Searches the whole card, so a control that was made but hidden would be counted too.
    const auto count = [&](const char *name) { return view_test::findAll(root(), QString::fromLatin1(name)).size(); };
    EXPECT_EQ(count("numberField"), 0);
    EXPECT_EQ(count("toggleField"), 1);
    EXPECT_EQ(count("textField"), 1);
    EXPECT_EQ(count("otherField"), 1);
    EXPECT_EQ(property(QStringLiteral("otherField"), "title").toString(), QStringLiteral("Another mode"));
    // Both fields hold an item named answerArea, so each is searched for inside its own field; a
    // search from the root would mix the two.
    const QList<QObject *> own = view_test::findAll(find(QStringLiteral("otherField")), QStringLiteral("answerArea"));
    const QList<QObject *> note = view_test::findAll(find(QStringLiteral("textField")), QStringLiteral("answerArea"));
    ASSERT_EQ(own.size(), 1);
    ASSERT_EQ(note.size(), 1);
    // The spaces are there to be trimmed: the answer sent is "turbo".
    own.first()->setProperty("text", QStringLiteral(" turbo "));
    note.first()->setProperty("text", QStringLiteral("as before"));
    click(QStringLiteral("toggleField"));
    click(QStringLiteral("submitButton"));
    ASSERT_TRUE(waitFor([&] { return sentMethods().contains(QStringLiteral("question.answer")); }));
    const QJsonObject content = connection.sent.last().params.value(QStringLiteral("content")).toObject();
    EXPECT_EQ(content.value(QStringLiteral("mode_custom")).toString(), QStringLiteral("turbo"));
    EXPECT_EQ(content.value(QStringLiteral("note")).toString(), QStringLiteral("as before"));
    EXPECT_EQ(content.value(QStringLiteral("verbose")).toBool(), true);
}

TEST_F(CardViewTest, SkippingSendsNoAnswers)
{
    ASSERT_TRUE(loadItem(question(R"({"type":"object","properties":{"note":{"type":"string","title":"Note"}}})")));
    click(QStringLiteral("skipButton"));
    ASSERT_TRUE(waitFor([&] { return sentMethods().contains(QStringLiteral("question.answer")); }));
    EXPECT_EQ(connection.sent.last().params.value(QStringLiteral("action")).toString(), QStringLiteral("decline"));
    // The key itself must be missing. An empty content object would still look like an answer.
    EXPECT_FALSE(connection.sent.last().params.contains(QStringLiteral("content")));
}

// Handed another question (as the list hands its rows on), the card starts over for it: the
// answers given were the first question's.
TEST_F(CardViewTest, AQuestionCardHandedAnotherQuestionStartsOver)
{
    // The same form serves both questions, so an answer left over from the first would fit the
    // second and could go out unnoticed.
    const char *schema = R"({"type":"object","properties":{
        "states":{"type":"array","title":"States","items":{"enum":["locked","expired"]}},
        "retries":{"type":"integer","title":"Retries"},
        "note":{"type":"string","title":"Note"},
        "verbose":{"type":"boolean","title":"Verbose"}},"required":["states"]})";
    ASSERT_TRUE(loadItem(question(schema)));
    click(QStringLiteral("choice-locked"));
    click(QStringLiteral("toggleField"));
    QObject *number = find(QStringLiteral("numberField"));
    ASSERT_NE(number, nullptr);
    number->setProperty("text", QStringLiteral("3"));
    // As in the test above, the form learns of the number only through this signal.
    QMetaObject::invokeMethod(number, "textEdited");
    const QList<QObject *> note = view_test::findAll(find(QStringLiteral("textField")), QStringLiteral("answerArea"));
    ASSERT_EQ(note.size(), 1);
    note.first()->setProperty("text", QStringLiteral("first note"));
    click(QStringLiteral("submitButton"));
    ASSERT_TRUE(waitFor([&] { return sentMethods().contains(QStringLiteral("question.answer")); }));

    // The ids and the message are all that differ, so the card has to start over because the
    // question is another one and not because the form is.
    QuestionItem other = question(schema);
    other.id = QStringLiteral("question:r");
    other.request.questionId = QStringLiteral("r");
    other.request.message = QStringLiteral("And these?");
    root()->setProperty("item", QVariant::fromValue(TranscriptItem(other)));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("questionMessage")), QStringLiteral("And these?"));
    // The first answer was already sent from this card, yet the buttons must work for the new
    // question.
    EXPECT_TRUE(enabled(QStringLiteral("questionButtons")));
    EXPECT_FALSE(property(QStringLiteral("choice-locked"), "selected").toBool());
    EXPECT_FALSE(enabled(QStringLiteral("submitButton")));
    // The controls are looked up again, because the pointers taken for the first question may be
    // stale if the card has made its fields anew.
    EXPECT_EQ(find(QStringLiteral("numberField"))->property("text").toString(), QString());
    EXPECT_FALSE(property(QStringLiteral("toggleField"), "checked").toBool());
    const QList<QObject *> otherNote = view_test::findAll(find(QStringLiteral("textField")), QStringLiteral("answerArea"));
    ASSERT_EQ(otherNote.size(), 1);
    EXPECT_EQ(otherNote.first()->property("text").toString(), QString());

    // Answered, it sends its own answers for its own question.
    click(QStringLiteral("choice-expired"));
    otherNote.first()->setProperty("text", QStringLiteral("second note"));
    // The first answer already put question.answer among the sent methods, so waiting for the name
    // would end at once. A growing count tells the second answer from the first.
    const qsizetype sent = connection.sent.size();
    click(QStringLiteral("submitButton"));
    ASSERT_TRUE(waitFor([&] { return connection.sent.size() > sent; }));
    const QJsonObject params = connection.sent.last().params;
    EXPECT_EQ(params.value(QStringLiteral("question_id")).toString(), QStringLiteral("r"));
    const QJsonObject content = params.value(QStringLiteral("content")).toObject();
    EXPECT_EQ(content.value(QStringLiteral("states")).toArray(), (QJsonArray{QStringLiteral("expired")}));
    EXPECT_EQ(content.value(QStringLiteral("note")).toString(), QStringLiteral("second note"));
    // The number typed for the first question must not travel on, and a number field left alone is
    // not sent at all. The toggle, on for the first question, reads as off again.
    EXPECT_FALSE(content.contains(QStringLiteral("retries")));
    EXPECT_EQ(content.value(QStringLiteral("verbose")).toBool(), false);
}

TEST_F(CardViewTest, AClosedQuestionShowsHowItEnded)
{
    QuestionItem item = question(R"({"type":"object","properties":{"note":{"type":"string","title":"Note"}}})");
    // With no message to show, the header falls back to the plain word "Question".
    item.request.message.clear();
    // Closed by a decline, which is what the skip button sends; the card words it as "Skipped".
    item.closed = QuestionClosed{QStringLiteral("q"), QStringLiteral("decline"), std::nullopt, std::nullopt};
    ASSERT_TRUE(loadItem(item));
    EXPECT_FALSE(visible(QStringLiteral("questionOpen")));
    EXPECT_EQ(text(QStringLiteral("closedHeader")), QStringLiteral("Question"));
    EXPECT_EQ(text(QStringLiteral("closedNote")), QStringLiteral("Skipped"));
    EXPECT_EQ(property(QStringLiteral("closedSymbol"), "name").toString(), QStringLiteral("xmark.bubble"));
}

TEST_F(CardViewTest, AnOutdatedAgentIsUpdatedFromItsNotice)
{
    AgentInfo codex;
    codex.id = QStringLiteral("codex");
    codex.name = QStringLiteral("Codex");
    codex.installed = true;
    codex.version = QStringLiteral("1.0");
    // The list says that the agent is installed at 1.0, the same version as in the notice, so the
    // update is still to be done and the button is offered.
    connection.agentList = {codex};
    NoticeItem notice{
        QStringLiteral("notice:outdated"),
        NoticeItem::AgentOutdatedNotice{AgentOutdated{QStringLiteral("codex"), QStringLiteral("1.0"), QStringLiteral("1.2"),
                                                      QStringLiteral("Codex is out of date."), std::nullopt}}};
    ASSERT_TRUE(loadItem(notice));
    EXPECT_EQ(text(QStringLiteral("outdatedMessage")), QStringLiteral("Codex is out of date."));
    EXPECT_EQ(text(QStringLiteral("outdatedUpdate")), QStringLiteral("Update Codex"));
    EXPECT_FALSE(visible(QStringLiteral("outdatedNote")));
    click(QStringLiteral("outdatedUpdate"));
    ASSERT_TRUE(waitFor([&] { return !connection.updateCalls.isEmpty(); }));
    // One click makes exactly one update call, for the agent that the notice names.
    EXPECT_EQ(connection.updateCalls, QStringList{QStringLiteral("codex tested")});

    // From here the test sets each state of the update itself, and the card has to follow: the
    // progress line in place of the button, the button again with a note, then the result.
    connection.setUpdate(QStringLiteral("codex"), AgentUpdate::updating());
    EXPECT_TRUE(visible(QStringLiteral("outdatedUpdating")));
    EXPECT_EQ(text(QStringLiteral("outdatedUpdating")), QStringLiteral("Updating Codex… This can take a few minutes."));
    EXPECT_FALSE(visible(QStringLiteral("outdatedUpdate")));

    // Refused while a chat works: the button again, with the note.
    connection.setUpdate(QStringLiteral("codex"), AgentUpdate::busy());
    EXPECT_TRUE(visible(QStringLiteral("outdatedUpdate")));
    EXPECT_EQ(property(QStringLiteral("outdatedNote"), "title").toString(),
              QStringLiteral("Wait for Codex to finish, then update."));

    // Listed at a newer version: updated, with the offer to send the last message again.
    connection.agentList[0].version = QStringLiteral("1.2");
    // The list already says 1.2 when this state arrives, so the card sees the new version and the
    // finished update together.
    connection.setUpdate(QStringLiteral("codex"), AgentUpdate::updated(QStringLiteral("1.2")));
    EXPECT_EQ(text(QStringLiteral("outdatedUpdated")), QStringLiteral("Codex is updated to 1.2."));
    EXPECT_TRUE(visible(QStringLiteral("outdatedTryAgain")));
    EXPECT_FALSE(visible(QStringLiteral("outdatedUpdate")));
}

TEST_F(CardViewTest, AnOutdatedNoticeTheChatMovedPastIsOnlyItsSentence)
{
    // Borrows the id of the chat's first item, so the notice stands where the chat has long gone
    // on. Compare the test above, whose notice has an id of its own and still offers the button.
    NoticeItem notice{chat->state.items.first().id(),
                      NoticeItem::AgentOutdatedNotice{AgentOutdated{QStringLiteral("codex"), std::nullopt, std::nullopt,
                                                                    QStringLiteral("Codex is out of date."), std::nullopt}}};
    ASSERT_TRUE(loadItem(notice));
    EXPECT_TRUE(visible(QStringLiteral("outdatedStale")));
    EXPECT_EQ(property(QStringLiteral("outdatedStale"), "title").toString(), QStringLiteral("Codex is out of date."));
    EXPECT_FALSE(visible(QStringLiteral("outdatedUpdate")));
}

} // namespace

namespace {

TEST_F(CardViewTest, APeerMessageShowsWhatTheChatsConnectionsAddAndOpensItsFilesFolder)
{
    UserMessageItem message;
    message.id = QStringLiteral("peer:1");
    message.content = PackedContent{Content::text(QStringLiteral("Docs are updated."))};
    PeerFrom from;
    // The message carries the sender's names itself. They are enough for a line such as "From Docs
    // chat on box" when the context supplies nothing better.
    from.linkId = QStringLiteral("l1");
    from.name = QStringLiteral("Docs chat");
    from.server = QStringLiteral("box");
    from.attachments = QList<PeerFrom::Attachment>{
        {QStringLiteral("notes.md"), QStringLiteral("text/markdown"), 20, QStringLiteral("/home/ann/inbox/notes.md")}};
    message.from = from;
    ASSERT_TRUE(loadItem(message));
    // Without the chat's connections: the names the message carries, after the direction symbol.
    EXPECT_TRUE(visible(QStringLiteral("peerLineLabel")));
    EXPECT_EQ(text(QStringLiteral("peerLineLabel")), QStringLiteral("From Docs chat on box"));
    EXPECT_EQ(text(QStringLiteral("peerText")), QStringLiteral("Docs are updated."));

    // With them: the far chat's title and its wren, drawn by the chat's own component.
    QQmlComponent wren(&engine());
    // The object name is there to find the drawn item by, and its sessionID shows which chat the
    // card handed to it.
    wren.setData(R"(import QtQuick
Rectangle { objectName: "fakeWren"; property string serverID; property string sessionID; property real side; width: 12; height: 12 })",
                 QUrl());
    context->setPeerWren(&wren);
    // The function fills in values for an item, and the card prefers them to what the message
    // carries: the header replaces the sender's names, and "far" names the chat whose wren is
    // drawn.
    context->setPeerLooks([](const TranscriptItem &, QVariantMap &values) {
        values[QStringLiteral("header")] = QStringLiteral("From Release notes on box");
        values[QStringLiteral("wren")] = true;
        values[QStringLiteral("far")] = QVariantMap{{QStringLiteral("serverID"), QStringLiteral("S")},
                                                    {QStringLiteral("sessionID"), QStringLiteral("far")}};
        values[QStringLiteral("tint")] = QVariantMap{{QStringLiteral("light"), QColor(Qt::red)},
                                                     {QStringLiteral("dark"), QColor(Qt::red)}};
    });
    view_test::drain();
    // The two forms of the line exclude each other: the label with the symbol goes when the line
    // with the wren comes.
    EXPECT_FALSE(visible(QStringLiteral("peerLineLabel")));
    EXPECT_EQ(text(QStringLiteral("peerLineText")), QStringLiteral("From Release notes on box"));
    QObject *drawn = find(QStringLiteral("fakeWren"));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->property("sessionID").toString(), QStringLiteral("far"));

    // Made before the click, since a spy sees only signals emitted after its construction.
    QSignalSpy folders(context.get(), &TranscriptContext::showFolderRequested);
    ASSERT_TRUE(enabled(QStringLiteral("peerFile")));
    click(QStringLiteral("peerFile"));
    ASSERT_EQ(folders.count(), 1);
    // The folder is the attachment's path without the file name, so /home/ann/inbox/notes.md gives
    // /home/ann/inbox.
    EXPECT_EQ(folders[0][1].toString(), QStringLiteral("/home/ann/inbox"));
    context->setPeerLooks({});
}

TEST_F(CardViewTest, AChangeOfTheChatsConnectionsIsALineInTheCaptionSize)
{
    NoticeItem notice;
    notice.id = QStringLiteral("notice:c1");
    notice.kind = NoticeItem::ConnectionsChanged{QStringLiteral("Connected to Docs chat on box"), {}};
    ASSERT_TRUE(loadItem(notice));
    // The font is read from this item below. QFont gives -1 as the pixel size of a font set in
    // points, so a value above zero proves that the size is set in pixels.
    QObject *line = find(QStringLiteral("connectionsText"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->property("title").toString(), QStringLiteral("Connected to Docs chat on box"));
    // Its size set in pixels, the caption's.
    EXPECT_GT(line->property("font").value<QFont>().pixelSize(), 0);
}

TEST_F(CardViewTest, AConnectionRequestOffersConnectOnlyWhereTheChatCanConnect)
{
    NoticeItem notice;
    notice.id = QStringLiteral("notice:r1");
    // The tags in the reason must reach the screen as typed. The agent's words are shown as plain
    // text, so the expected line still contains them.
    notice.kind = NoticeItem::ConnectionRequest{QStringLiteral("r1"), QStringLiteral("I need the <b>API</b> chat")};
    ASSERT_TRUE(loadItem(notice));
    EXPECT_EQ(text(QStringLiteral("connectionReason")),
              QStringLiteral("Asks to connect to another chat: I need the <b>API</b> chat"));
    EXPECT_FALSE(visible(QStringLiteral("connectRequestCard"))); // nothing here opens the connect sheet

    // The same notice stays loaded and only the context changes, so the card has to take up the
    // new value by itself and offer the connection.
    context->setPeerLooks([](const TranscriptItem &, QVariantMap &values) { values[QStringLiteral("canConnect")] = true; });
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("connectRequestCard")));
    QSignalSpy asked(context.get(), &TranscriptContext::connectRequested);
    click(QStringLiteral("connectRequestCard"));
    ASSERT_EQ(asked.count(), 1);
    // The signal's second argument is the id of this chat, the one that asks to be connected.
    EXPECT_EQ(asked[0][1].toString(), chat->chatID());
    context->setPeerLooks({});
}

// An agent that would not run as root: the daemon's sentence, never an exit status, and the button
// for what would let it run, which asks for that on the chat's server.
TEST_F(CardViewTest, AnAgentThatRefusedRootSaysWhyWithTheButtonForTheFix)
{
    // The fix named in the notice decides both the button's title and the place it leads to: the
    // server's page for turning the sandbox on, the set-up for the other two.
    struct Case {
        QString fix;
        QString title;
        bool setUp; // else the server's page
    } cases[] = {
        {QStringLiteral("turn_on_sandbox"), QStringLiteral("Open Server Settings"), false},
        {QStringLiteral("install_sandbox"), QStringLiteral("Open Set Up"), true},
        {QStringLiteral("ordinary_login"), QStringLiteral("Open Set Up"), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        NoticeItem notice;
        // A new id for each case, so that each is a notice of its own.
        notice.id = QStringLiteral("notice:root%1").arg(++n);
        // The fix is put into the sentence too, so the message differs from case to case and one
        // left over from the case before would be noticed.
        const QString message = QStringLiteral("Claude won't run as root outside the agent sandbox (") + c.fix
            + QStringLiteral(").");
        notice.kind = NoticeItem::RootRefused{QStringLiteral("claude"), c.fix, message};
        ASSERT_TRUE(loadItem(notice));
        EXPECT_EQ(text(QStringLiteral("rootRefusedMessage")), message);
        ASSERT_TRUE(visible(QStringLiteral("rootRefusedAction"))) << c.fix.toStdString();
        EXPECT_EQ(find(QStringLiteral("rootRefusedAction"))->property("text").toString(), c.title);
        // Both spies are made anew in each round, so their counts start at zero for each case.
        QSignalSpy setUp(context.get(), &TranscriptContext::setUpRequested);
        QSignalSpy page(context.get(), &TranscriptContext::serverPageRequested);
        click(QStringLiteral("rootRefusedAction"));
        // Both signals are checked, as a button that asked for the right place and the other one
        // as well would also be wrong.
        EXPECT_EQ(setUp.count(), c.setUp ? 1 : 0) << c.fix.toStdString();
        EXPECT_EQ(page.count(), c.setUp ? 0 : 1) << c.fix.toStdString();
        QSignalSpy &asked = c.setUp ? setUp : page;
        // The counts above are EXPECTs and do not stop the loop. The guard keeps a case without a
        // signal from indexing an empty spy, so the remaining cases still run.
        if (!asked.isEmpty()) {
            // The request has to name the server the chat is on, as the fix is made there.
            EXPECT_EQ(asked[0][0].toUuid(), *context->serverID());
        }
    }
}

} // namespace
