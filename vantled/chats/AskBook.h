#pragma once

// The approvals and questions chats wait on, kept in the store until answered. An approval answer
// that must be signed is checked against the answering device's registered key: a missing or bad
// signature, a nonce seen before or an expiry out of range is refused, and nothing is resolved.

#include "common/Json.h"

#include <cstdint>
#include <map>
#include <string>

class ChatHub;
class DeviceStore;
struct Chat;
class Call;

class AskBook {
public:
    AskBook(ChatHub &hub, DeviceStore &devices) : m_hub(hub), m_devices(devices) {}

    // Records an approval the chat's agent asks for and sends the "approval_request" event.
    // `request` holds approval_id, title, options ([{id, name, kind}]) and may hold tool_call_id,
    // raw_input, action_hash and signature_required (true when an action hash is given and it is
    // not false).
    void requestApproval(Chat &chat, json::Value request);
    // Records a question and sends the "question" event: question_id, message, schema, tool_call_id.
    void askQuestion(Chat &chat, json::Value question);
    // "approval.respond": checks the answer, resolves the approval and tells the runtime. Throws
    // RpcFailure when it is refused.
    void respond(Chat &chat, const Call &call);
    // "question.answer": closes the question and tells the runtime; -32002 when it is closed.
    void answer(Chat &chat, const std::string &questionId, const std::string &action, const json::Value &content);
    // Closes the asks of a turn that ended (turn 0: every ask), resolving them with `reason`.
    void closeTurn(Chat &chat, int64_t turn, const std::string &reason);
    // Reads a chat's open asks from the store.
    void load(Chat &chat);

private:
    void count(Chat &chat);

    ChatHub &m_hub;
    DeviceStore &m_devices;
    std::map<std::string, int64_t> m_nonces; // nonce -> the expiry it came with
};
