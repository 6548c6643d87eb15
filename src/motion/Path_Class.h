// A path resource: control points as given, and the computed points that realise them (the
// control points themselves for a straight path, samples on a chain of quadratic curves for a
// smooth one), each with its distance from the start. Every change of the points or of a setting
// recomputes the computed points and the length at once, so queries only read; the one exception
// is Clear, which leaves no points at all. All arithmetic is single precision. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x, y, speed;  // speed in percent of the follower's speed
};

struct PathComputedPoint {
    float x, y, speed;
    float distance;  // along the path from the first computed point
};

class CPath {
public:
    CPath() = default;

    int32_t GetPointCount() const { return int32_t(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    float GetLength() const { return m_length; }
    // The control point; {0, 0, 1} for an index outside the points.
    const PathPoint& GetPoint(int32_t index) const;
    // The point at fraction t of the length; (0, 0) with speed 100 for a path without points.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;
    // The centre of the control points' bounding box; (0, 0) without points.
    void GetCenter(float* x, float* y) const;

    int32_t GetComputedCount() const { return int32_t(m_computed.size()); }
    const PathComputedPoint* GetComputed() const { return m_computed.data(); }

    // Nothing unless 0 <= index <= count.
    void InsertPoint(int32_t index, float x, float y, float speed);
    int32_t AddPoint(float x, float y, float speed);
    // Nothing unless 0 <= index < count.
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Drops every point (control and computed); kind, closed and precision stay. No recompute.
    void Clear();
    void Append(const CPath* other);
    void Assign(const CPath* other);
    // Any kind but 1 (smooth) is straight.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);
    void Shift(float dx, float dy);
    void Flip();    // vertical, about the centre
    void Mirror();  // horizontal, about the centre
    void Rotate(float degrees);
    void Rescale(float sx, float sy);
    void Reverse();
    // One line strip through the primitive batch; relative (absolute false) draws the path's start
    // at (x, y).
    void Draw(float x, float y, bool absolute) const;

    // A record of the data file: kind and precision as stored (neither clamped), `count` points of
    // three little-endian floats each at `points`.
    void LoadFromChunk(int32_t kind, bool closed, int32_t precision, const uint8_t* points, uint32_t count);

    void Recompute();

private:
    template <typename Change>
    void AboutCenter(Change change);
    void AddComputedPoint(float x, float y, float speed);
    void ComputeSmooth();
    void SubdivideCurve(int32_t depth, const PathPoint& s, const PathPoint& k, const PathPoint& e);
    void ComputeLength();

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0.0f;
};

// Frees a path and both of its arrays.
void CPath_Delete(CPath* path);
