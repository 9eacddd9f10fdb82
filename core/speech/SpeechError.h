#pragma once

// A failure of recording, reading a recording or recognising speech, with its sentence.

#include "core/Errors.h"

class SpeechError : public UserError {
public:
    using UserError::UserError;
};
