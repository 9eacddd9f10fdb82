#pragma once

// The fixture of the transcript's view tests: the sample chat (every item kind) on a connection
// double, a context for its views, and ways to load one item's view or the whole list.

#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/transcript/views/TranscriptTerminals.h"
#include "core/Clock.h"
#include "testing/SampleChat.h"

#include "ViewTest.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QThread>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Terminals beside the chat that record what is typed into them.
class RecordingTerminals : public TranscriptTerminals {
public:
    State state;
    struct Typed {
        QUuid server;
        QByteArray bytes;
    };
    QList<Typed> typed;

    State prepare(const QString &, const QUuid &) override { return state; }
    void type(const QString &, const QUuid &server, const QByteArray &bytes) override { typed.append({server, bytes}); }
};

class TranscriptViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        chat = SampleChat::model(connection);
        context = std::make_unique<TranscriptContext>();
        context->setSession(chat.get());
        context->setInChat(true);
        context->setTerminals(&terminals);
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        context.reset();
        chat.reset();
    }

    // The item of the sample chat with this id, wherever its row is.
    TranscriptItem itemNamed(const QString &id) const
    {
        for (const TranscriptRow &row : chat->settledRows() + chat->liveRows()) {
            if (const TranscriptItem *item = row.itemValue(); item && item->id() == id)
                return *item;
            if (const WorkStretch *stretch = row.stretch())
                for (const TranscriptItem &item : stretch->items)
                    if (item.id() == id)
                        return item;
        }
        ADD_FAILURE() << "no item " << qPrintable(id);
        return AgentMessageItem{};
    }
    // The first work row of the sample chat's settled rows.
    WorkStretch firstStretch() const
    {
        for (const TranscriptRow &row : chat->settledRows())
            if (const WorkStretch *stretch = row.stretch())
                return *stretch;
        ADD_FAILURE() << "no work row";
        return {};
    }

    QObject *loadItem(const TranscriptItem &item, const QSize &size = QSize(700, 900), const QVariant &turn = {})
    {
        QVariantMap properties{{QStringLiteral("item"), QVariant::fromValue(item)},
                               {QStringLiteral("context"), QVariant::fromValue(context.get())},
                               {QStringLiteral("width"), size.width()}};
        if (turn.isValid())
            properties.insert(QStringLiteral("turn"), turn);
        return load(QStringLiteral("Vantle.Transcript"), QStringLiteral("TranscriptItemView"), properties, size);
    }

    // Processes events until the condition holds (work handed to other threads included).
    bool waitFor(const std::function<bool()> &condition, int ms = 5000) { return view_test::waitFor(condition, ms); }

    QList<QString> sentMethods() const
    {
        QList<QString> methods;
        for (const auto &sent : connection.sent)
            methods << sent.method;
        return methods;
    }

    SampleConnection connection;
    std::unique_ptr<SessionModel> chat;
    std::unique_ptr<TranscriptContext> context;
    RecordingTerminals terminals;
};
