/*
 * Copies a document's light record into the light data of the engine node, once, while the node is
 * constructed. The record's kind picks the light type and which colours and extras are taken over,
 * and a recalculation closes the set-up. After that the record is read again for the id, so the
 * constructor is where a change to the mapping belongs.
 */
#include "talvek/collada/CLightSceneNode.h"

#include <cstdio>

#include "talvek/collada/SCollada.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {

namespace {

void setAttenuation(video::CLight& light, const float* attenuation)
{
    light.Attenuation = core::vector3d<float>(attenuation[0], attenuation[1], attenuation[2]);
}

}  // namespace

CLightSceneNode::CLightSceneNode(const CColladaDatabase& database, const SLight& light)
    : scene::CLightSceneNode(true), m_database(database), m_record(light)
{
    video::CLight* data = getLightData().get();
    if (!data)
        return;
    // An intensity of 255 leaves the colour as it is; 51 gives f = 0.2, so (1, 0.5, 0, 1) becomes
    // (0.2, 0.1, 0, 0.2), alpha included.
    const float f = light.Intensity / 255.0f;
    const video::SColorf c(light.Color[0] * f, light.Color[1] * f, light.Color[2] * f,
                           light.Color[3] * f);
    const video::SColorf black(0, 0, 0, 0);
    // Set ahead of the switch for the kinds that share it; the ambient case turns it black again.
    data->SpecularColor = c;
    switch (light.Kind) {
    case SLight::EK_AMBIENT:
        data->Type = video::ELT_AMBIENT;
        data->AmbientColor = c;
        data->DiffuseColor = black;
        data->SpecularColor = black;
        break;
    case SLight::EK_POINT:
        data->Type = video::ELT_POINT;
        data->DiffuseColor = c;
        // A point light's extras end after the attenuation.
        if (const float* attenuation = light.Extras.as<float>().get(3))
            setAttenuation(*data, attenuation);
        break;
    case SLight::EK_SPOT:
        data->Type = video::ELT_SPOT;
        data->DiffuseColor = c;
        if (const SLightExtras* extras = light.Extras.get()) {
            setAttenuation(*data, extras->Attenuation);
            data->OuterConeAngle = extras->OuterCone;
            data->Falloff = extras->Falloff;
        }
        break;
    case SLight::EK_DIRECTIONAL:
        data->Type = video::ELT_DIRECTIONAL;
        data->DiffuseColor = c;
        break;
    default: {
        char line[160];
        // The id is cut to 64 characters, which keeps the longest line at 140 characters, within
        // the buffer.
        std::snprintf(line, sizeof line,
                      "collada::CLightSceneNode: light \"%.64s\" of unknown kind %u keeps its type",
                      getUID(), static_cast<unsigned>(light.Kind));
        os::Printer::log(line, ELL_WARNING);
        break;
    }
    }
    doLightRecalc();
}

CLightSceneNode::~CLightSceneNode() = default;

const char* CLightSceneNode::getUID() const
{
    const char* id = m_record.Id.c_str();
    return id ? id : "";
}

}  // namespace collada
}  // namespace talvek
