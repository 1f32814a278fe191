// What the animation binding hands a track besides its target. Only the material-parameter and
// texture-transform tracks read it, for the parameter they write. The animator's track record
// owns its info (a clone of the binding's); tracks only read it, on the renderer thread.
#pragma once

#include <cstdint>

namespace talvek {
namespace collada {
namespace animation_track {

class CApplicatorInfo {
public:
    virtual ~CApplicatorInfo() = default;
    // A new copy, owned by the caller.
    virtual CApplicatorInfo* clone() const = 0;
};

class CMaterialApplicatorInfo : public CApplicatorInfo {
public:
    static constexpr std::uint16_t NO_PARAMETER = 0xffff;

    CMaterialApplicatorInfo(const char* parameterName, std::uint16_t parameterId)
        : ParameterName(parameterName), ParameterId(parameterId)
    {
    }
    CApplicatorInfo* clone() const override { return new CMaterialApplicatorInfo(*this); }

    // The channel's parameter name, inside the resource file.
    const char* ParameterName;
    // Its id in the material's renderer; NO_PARAMETER when the renderer has none of that name.
    std::uint16_t ParameterId;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
