#pragma once

// An approval or a question a chat's agent is waiting on.

#include <cstdint>
#include <string>
#include <vector>

struct Ask {
    enum class Kind { approval, question };
    Kind kind = Kind::approval;
    std::string id;
    std::string actionHash;
    // The answer must carry a device's signature.
    bool signatureRequired = false;
    std::vector<std::string> optionIds;
    // The turn it was asked in (0: asked while no turn ran); it closes when that turn ends.
    int64_t turn = 0;
};
