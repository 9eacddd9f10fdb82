/*
 * Opens, answers and closes the approvals and questions of a chat, holding each one in chat.asks
 * and as a row in the chat store. A new ask is stored and listed before its event goes out; an
 * answered one leaves both places before its event is sent and the runtime is told. A refusal
 * throws before anything is removed, so the ask stays open for another answer. The pending counts
 * in the chat's info are worked out from chat.asks, so a change to that list has to be followed by
 * a new count.
 */
#include "vantled/chats/AskBook.h"

#include "common/Base64.h"
#include "vantled/base/Clock.h"
#include "common/Log.h"
#include "vantled/chats/ApprovalSignature.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/ChatStore.h"
#include "vantled/store/DeviceStore.h"

#include <algorithm>

namespace {

// How far ahead a signed answer's expiry may lie (the client sets two minutes).
constexpr int64_t longestExpirySeconds = 600;

// Kind and id are left out because the store row carries them beside this body. load reads these
// same four keys back, so the two must change together.
json::Value askJson(const Ask &ask)
{
    json::Value o = json::Value::object();
    o.set("action_hash", ask.actionHash);
    o.set("signature_required", ask.signatureRequired);
    json::Value options = json::Value::array();
    for (const std::string &id : ask.optionIds)
        options.push(id);
    o.set("options", std::move(options));
    o.set("turn", ask.turn);
    return o;
}

// Exactly 32 lowercase hex digits. Uppercase is refused, so one value has one spelling and cannot
// pass the used-nonce lookup a second time in other letters.
bool isNonce(const std::string &nonce)
{
    return nonce.size() == 32
        && std::all_of(nonce.begin(), nonce.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

// Compares before it writes, so the hub hears of a list change only when a number moved. An
// approval replaced by one with the same id leaves 1 at 1 and sends nothing.
void AskBook::count(Chat &chat)
{
    const auto approvals = std::count_if(chat.asks.begin(), chat.asks.end(),
                                         [](const Ask &a) { return a.kind == Ask::Kind::approval; });
    const auto questions = int64_t(chat.asks.size()) - approvals;
    if (chat.info.pendingApprovals != approvals || chat.info.pendingQuestions != questions) {
        chat.info.pendingApprovals = approvals;
        chat.info.pendingQuestions = questions;
        m_hub.listChanged(chat);
    }
}

// Appends to chat.asks without looking for duplicates, so it expects a chat whose asks are not
// loaded yet. It sets the counts directly and, unlike count, announces no list change.
void AskBook::load(Chat &chat)
{
    for (const ChatStore::AskRow &row : m_hub.store().loadAsks(chat.key)) {
        // A row whose body does not parse is skipped, and the rest still load.
        const auto body = json::parse(row.body);
        if (!body)
            continue;
        Ask ask;
        ask.kind = row.kind == "question" ? Ask::Kind::question : Ask::Kind::approval;
        ask.id = row.id;
        ask.actionHash = (*body)["action_hash"].asString();
        ask.signatureRequired = (*body)["signature_required"].asBool();
        for (const json::Value &option : (*body)["options"].asArray())
            ask.optionIds.push_back(option.asString());
        ask.turn = (*body)["turn"].asInt();
        chat.asks.push_back(std::move(ask));
    }
    const auto approvals = std::count_if(chat.asks.begin(), chat.asks.end(),
                                         [](const Ask &a) { return a.kind == Ask::Kind::approval; });
    chat.info.pendingApprovals = approvals;
    chat.info.pendingQuestions = int64_t(chat.asks.size()) - approvals;
}

void AskBook::requestApproval(Chat &chat, json::Value request)
{
    Ask ask;
    ask.kind = Ask::Kind::approval;
    ask.id = request["approval_id"].asString();
    ask.actionHash = request["action_hash"].asString();
    // Without an action hash no signature is required, even if the request asks for one. With a
    // hash, a missing flag counts as true and only an explicit false lifts the requirement.
    ask.signatureRequired = !ask.actionHash.empty() && request["signature_required"].asBool(true);
    for (const json::Value &option : request["options"].asArray())
        ask.optionIds.push_back(option["id"].asString());
    // Turn 0 marks an ask made between turns. closeTurn with a real turn number passes it over, so
    // it stays open until it is answered or every ask is closed.
    ask.turn = chat.working() ? chat.turn : 0;
    // A repeated id replaces the earlier approval, so respond finds one entry for it. A question
    // with the same id is left alone, as the kinds are matched separately.
    std::erase_if(chat.asks, [&](const Ask &a) { return a.kind == Ask::Kind::approval && a.id == ask.id; });
    m_hub.store().addAsk(chat.key, ChatStore::AskRow{"approval", ask.id, json::write(askJson(ask))});
    chat.asks.push_back(ask);
    request.set("type", "approval_request");
    // The request is moved away here, so whatever the ask needs from it must have been read
    // before.
    m_hub.emit(chat, std::move(request));
    count(chat);
    m_hub.refreshStatus(chat);
}

void AskBook::askQuestion(Chat &chat, json::Value question)
{
    Ask ask;
    ask.kind = Ask::Kind::question;
    ask.id = question["question_id"].asString();
    ask.turn = chat.working() ? chat.turn : 0;
    std::erase_if(chat.asks, [&](const Ask &a) { return a.kind == Ask::Kind::question && a.id == ask.id; });
    m_hub.store().addAsk(chat.key, ChatStore::AskRow{"question", ask.id, json::write(askJson(ask))});
    chat.asks.push_back(ask);
    question.set("type", "question");
    m_hub.emit(chat, std::move(question));
    count(chat);
}

void AskBook::respond(Chat &chat, const Call &call)
{
    const std::string approvalId = call.text("approval_id");
    const std::string optionId = call.text("option_id");
    const auto found = std::find_if(chat.asks.begin(), chat.asks.end(),
                                    [&](const Ask &a) { return a.kind == Ask::Kind::approval && a.id == approvalId; });
    if (found == chat.asks.end())
        throw RpcFailure(rpc::notFound, "No such approval.", approvalId);
    // An approval recorded without options takes whatever option id the answer names.
    if (!found->optionIds.empty()
        && std::find(found->optionIds.begin(), found->optionIds.end(), optionId) == found->optionIds.end())
        throw RpcFailure(rpc::invalidParams, "The approval has no such option.", optionId);

    const auto signature = call.optionalText("signature");
    std::optional<std::string> deviceId;
    // A signature that is sent is checked even when the approval does not require one; a bad one
    // refuses the answer and is not ignored.
    if (signature) {
        deviceId = call.text("device_id");
        const std::string nonce = call.text("nonce");
        const int64_t expiresAt = call.integer("expires_at");
        const int64_t now = m_hub.clock().wallMillis() / 1000;
        // A nonce is needed only while its answer could still pass the expiry check. One expiring
        // at 1000 is kept at second 1000, when that expiry is still accepted, and dropped at 1001,
        // when it is not.
        std::erase_if(m_nonces, [&](const auto &entry) { return entry.second < now; });
        const auto key = m_devices.publicKey(*deviceId);
        const auto keyBytes = key ? base64Decode(*key) : std::nullopt;
        const auto signatureBytes = base64Decode(*signature);
        // The first failing check names the refusal. The order matters: the last branch
        // dereferences keyBytes, which the first has already shown to be set. With now at 1000,
        // expiries from 1000 to 1600 pass. The signed message is rebuilt with this chat's id and
        // the action hash recorded with the ask, so a signature made over another hash fails.
        const char *refusal = nullptr;
        if (!keyBytes)
            refusal = "The answering device is not registered with this daemon.";
        else if (!isNonce(nonce) || m_nonces.count(nonce))
            refusal = "The answer's nonce was used before or is not one.";
        else if (expiresAt < now || expiresAt > now + longestExpirySeconds)
            refusal = "The signed answer has expired, or its expiry is too far ahead; check the device's clock.";
        else if (!signatureBytes
                 || !approval_signature::verify(
                     *keyBytes, approval_signature::message(chat.id(), approvalId, optionId, found->actionHash, nonce, expiresAt),
                     *signatureBytes))
            refusal = "The answer's signature does not check out.";
        if (refusal) {
            VLOG_WARN("an approval answer for %s was refused: %s", chat.id().c_str(), refusal);
            throw RpcFailure(rpc::signatureRefused, refusal);
        }
        // Recorded only after every check has passed, so a refused answer does not use up its
        // nonce.
        m_nonces[nonce] = expiresAt;
    } else if (found->signatureRequired) {
        throw RpcFailure(rpc::signatureRefused, "This approval must be answered from a registered device, signed.");
    }

    m_hub.store().removeAsk(chat.key, "approval", approvalId);
    // found is invalid from here on, so the steps below use the copied ids.
    chat.asks.erase(found);
    call.reply(json::Value::object());
    json::Value resolved = json::Value::object();
    resolved.set("type", "approval_resolved");
    resolved.set("approval_id", approvalId);
    resolved.set("option_id", optionId);
    if (deviceId)
        resolved.set("device_id", *deviceId);
    m_hub.emit(chat, std::move(resolved));
    count(chat);
    m_hub.refreshStatus(chat);
    m_hub.runtime().approvalAnswered(chat.id(), approvalId, optionId);
}

// The event carries the content only when it is an object, while the runtime gets it as it came. A
// question that was answered or closed with its turn is no longer in the list and ends in the
// throw.
void AskBook::answer(Chat &chat, const std::string &questionId, const std::string &action, const json::Value &content)
{
    const auto found = std::find_if(chat.asks.begin(), chat.asks.end(),
                                    [&](const Ask &a) { return a.kind == Ask::Kind::question && a.id == questionId; });
    if (found == chat.asks.end())
        throw RpcFailure(rpc::questionClosed, "The question is closed.", questionId);
    m_hub.store().removeAsk(chat.key, "question", questionId);
    chat.asks.erase(found);
    json::Value closed = json::Value::object();
    closed.set("type", "question_closed");
    closed.set("question_id", questionId);
    closed.set("action", action);
    if (content.isObject())
        closed.set("content", content);
    m_hub.emit(chat, std::move(closed));
    count(chat);
    m_hub.runtime().questionAnswered(chat.id(), questionId, action, content);
}

// The runtime is not told of these closings, unlike with an answer; only the events and the counts
// show them.
void AskBook::closeTurn(Chat &chat, int64_t turn, const std::string &reason)
{
    // The asks are moved out of the list first and reported afterwards, so chat.asks is already in
    // its final state when the first event goes out, and the loop does not walk a list that is
    // being changed.
    std::vector<Ask> closing;
    std::erase_if(chat.asks, [&](const Ask &a) {
        if (turn != 0 && a.turn != turn)
            return false;
        closing.push_back(a);
        return true;
    });
    for (const Ask &ask : closing) {
        const bool approval = ask.kind == Ask::Kind::approval;
        m_hub.store().removeAsk(chat.key, approval ? "approval" : "question", ask.id);
        json::Value event = json::Value::object();
        if (approval) {
            event.set("type", "approval_resolved");
            event.set("approval_id", ask.id);
            event.set("reason", reason);
        } else {
            event.set("type", "question_closed");
            event.set("question_id", ask.id);
            event.set("action", "cancel");
            event.set("reason", reason);
        }
        m_hub.emit(chat, std::move(event));
    }
    count(chat);
}
