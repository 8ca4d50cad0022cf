// What a format's content test says of a file's bytes.
#pragma once

#include <string>

namespace df {

enum class Verdict { NotMine, Mine, Damaged };

// What a content test says of a file; `damage` names what is wrong with a
// damaged one, without the format's name, which the caller puts before it.
struct Recognition {
    Verdict verdict = Verdict::NotMine;
    std::string damage;
};

}  // namespace df
