#pragma once
// Frame timing readable from anywhere on the main thread. The frame loop writes it at the start
// of each frame; values stay constant for the rest of that frame.

#include <cstdint>

namespace engine {

class FrameLoop;

class Time {
public:
    // Seconds between the previous frame and this one (game time).
    [[nodiscard]] static float DeltaTime() { return _deltaTime; }
    // Game time in seconds at the start of this frame.
    [[nodiscard]] static double GetTime() { return _time; }
    // Real seconds since the frame loop started; not scaled, not fixed by test stepping unless
    // the loop was given a simulated clock.
    [[nodiscard]] static double RealtimeSinceStartup() { return _realtime; }
    // Number of frames started so far; the first frame is 1.
    [[nodiscard]] static int64_t FrameCount() { return _frameCount; }
    // Frames per second the interactive runner aims at (-1: as fast as possible).
    [[nodiscard]] static int TargetFrameRate() { return _targetFrameRate; }
    static void SetTargetFrameRate(int framesPerSecond) { _targetFrameRate = framesPerSecond; }

private:
    friend class FrameLoop;
    static inline float _deltaTime = 0.0f;
    static inline double _time = 0.0;
    static inline double _realtime = 0.0;
    static inline int64_t _frameCount = 0;
    static inline int _targetFrameRate = -1;
};

}  // namespace engine
