// Answers to what a chat's agent asked: "approval.respond" (signed when the approval asks for it)
// and "question.answer".

#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"

void registerAskMethods(MethodTable &table, Services &s)
{
    table.add("approval.respond", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        s.chats.asks().respond(chat, call);
    });

    table.add("question.answer", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const std::string questionId = call.text("question_id");
        const std::string action = call.text("action");
        const json::Value &content = call.objectMember("content", true);
        s.chats.asks().answer(chat, questionId, action, content);
        call.reply(json::Value::object());
    });
}
