/*
 * Advances the enabled animators from a handler registered with the frame loop. Each pass first
 * copies the active list into handles, then walks that copy, so the list may change while events
 * run. The constructor registers the handler and enters the instance as current; the destructor
 * undoes both.
 */
#include "engine/animation/AnimatorManager.h"

#include "engine/animation/Animator.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/Handle.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace engine {

namespace {

const Logger ManagerLog("Animator");

}  // namespace

AnimatorManager::AnimatorManager(FrameLoop& loop) : _loop(loop) {
    _handler = _loop.Add(
        FramePhase::LateUpdate, [this] { Update(Time::DeltaTime()); }, PhaseOrder);
    _current.Enter(this);
}

AnimatorManager::~AnimatorManager() {
    _loop.Remove(_handler);
    _current.Leave();
}

AnimatorManager* AnimatorManager::Current() {
    return CurrentInstance<AnimatorManager>::Get();
}

void AnimatorManager::Update(float deltaSeconds) {
    // Handles: an event may switch animators off, destroy them or enable new ones (those start
    // with the next frame).
    std::vector<Handle<Animator>> animators;
    for (Animator* animator : Animator::ActiveAnimators()) {
        animators.emplace_back(animator);
    }
    for (const Handle<Animator>& animator : animators) {
        // Tested right before each advance, because an animator earlier in this same pass may have
        // destroyed or disabled this one.
        if (!animator || !animator->IsActiveAndEnabled()) {
            continue;
        }
        // Caught per animator, so a failure costs one animator its step and the others still
        // advance.
        try {
            animator->Advance(deltaSeconds);
        } catch (const std::exception& error) {
            ManagerLog.Error("The animator on \"{}\" failed: {}", animator->Name(), error.what());
        }
    }
}

}  // namespace engine
