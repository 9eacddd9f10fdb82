#pragma once

// A chat at run time: its listed record, its key in the store, the prompts waiting behind the
// running turn and the approvals and questions waiting for the person.

#include "vantled/chats/Ask.h"
#include "vantled/chats/ChatInfo.h"
#include "vantled/chats/Prompt.h"

#include <deque>
#include <optional>
#include <vector>

struct Chat {
    ChatInfo info;
    int64_t key = 0;
    std::deque<Prompt> queue;
    // A prompt that goes next, ahead of the queue (sent "now" while a turn runs).
    std::optional<Prompt> next;
    bool cancelling = false;
    int64_t turn = 0; // the number of the running turn; counts up
    std::vector<Ask> asks;

    const std::string &id() const { return info.id; }
    bool working() const { return info.working; }
};
