/*
 * Turns transforms toward target angles over time. RotateTo records the start, the target and the
 * short-way change; Step then writes new local angles from them and drops entries that have
 * finished or whose object is gone. RotateTo removes a live entry before adding another, so a
 * transform has at most one.
 */
#include "engine/tweens.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"

namespace engine {
namespace {

// The result lies in [-180, 180]: 270 becomes -90, and -340 becomes 20.
float ShortTurn(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    if (d < -180.0f)
        d += 360.0f;
    return d;
}

float EaseOut(float t) {
    return 1.0f - (1.0f - t) * (1.0f - t);
}

// Compares the raw numbers, so 0 and 360 count as different targets.
bool SameAngles(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = glm::abs(a - b);
    return d.x < 1e-4f && d.y < 1e-4f && d.z < 1e-4f;
}

}  // namespace

void Tweens::RotateTo(Transform& transform, glm::vec3 target_euler, float seconds) {
    auto running = std::find_if(rotations_.begin(), rotations_.end(), [&](const Rotation& r) {
        // The address alone is not enough: a new transform may sit where a destroyed one was, so
        // dead entries must not match.
        return r.transform == &transform && r.lifetime->alive;
    });
    if (running != rotations_.end()) {
        if (SameAngles(running->to, target_euler))
            return;
        rotations_.erase(running);
    }
    const glm::vec3 from = transform.localEulerAngles();
    const glm::vec3 change{ShortTurn(target_euler.x - from.x), ShortTurn(target_euler.y - from.y),
                           ShortTurn(target_euler.z - from.z)};
    // Applied at once, which also keeps a zero duration out of the division in Step.
    if (seconds <= 0.0f) {
        transform.SetLocalEulerAngles(target_euler);
        return;
    }
    rotations_.push_back(Rotation{&transform, transform.gameObject().lifetime(), from, target_euler,
                                  change, seconds, 0.0f});
}

bool Tweens::IsRotating(const Transform& transform) const {
    return std::any_of(rotations_.begin(), rotations_.end(), [&](const Rotation& r) {
        return r.transform == &transform && r.lifetime->alive;
    });
}

void Tweens::Cancel(const Transform& transform) {
    rotations_.erase(std::remove_if(rotations_.begin(), rotations_.end(),
                                    [&](const Rotation& r) {
                                        return r.transform == &transform && r.lifetime->alive;
                                    }),
                     rotations_.end());
}

void Tweens::Step(float delta) {
    for (auto& r : rotations_) {
        // Tested before r.transform is used, since that pointer dangles once the object is
        // destroyed.
        if (!r.lifetime->alive)
            continue;
        r.elapsed = std::min(r.elapsed + delta, r.duration);
        if (r.elapsed >= r.duration) {
            // Writes the target itself, as from + change can differ by a full turn: 350 to 10 runs
            // up to 370.
            r.transform->SetLocalEulerAngles(r.to);
        } else {
            r.transform->SetLocalEulerAngles(r.from + r.change * EaseOut(r.elapsed / r.duration));
        }
    }
    rotations_.erase(std::remove_if(rotations_.begin(), rotations_.end(),
                                    [](const Rotation& r) {
                                        return !r.lifetime->alive || r.elapsed >= r.duration;
                                    }),
                     rotations_.end());
}

}  // namespace engine
