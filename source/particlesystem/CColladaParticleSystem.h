// The particle system of a Collada emitter: the nine models over SParticle, drawn as
// camera-facing quads. Made by PSManager::getInstance().createParticleSystem<...> through
// createColladaParticleSystem; the caller owns it.
#pragma once

#include "particlesystem/PColorModel.h"
#include "particlesystem/PEmitterModel.h"
#include "particlesystem/PForcesModel.h"
#include "particlesystem/PGenerationModel.h"
#include "particlesystem/PLifeModel.h"
#include "particlesystem/PMotionModel.h"
#include "particlesystem/PRenderDataBillboardModel.h"
#include "particlesystem/PSManager.h"
#include "particlesystem/PSizeModel.h"
#include "particlesystem/PSpinModel.h"
#include "particlesystem/SParticle.h"

namespace talvek {
namespace ps {

using CColladaParticleSystem =
    PParticleSystem<SParticle, PGenerationModel, PSizeModel, PColorModel, PEmitterModel,
                    PMotionModel, PForcesModel, PSpinModel, PLifeModel, PRenderDataBillboardModel>;

inline IParticleSystem<SParticle>* createColladaParticleSystem()
{
    return PSManager::getInstance()
        .createParticleSystem<SParticle, PGenerationModel, PSizeModel, PColorModel, PEmitterModel,
                              PMotionModel, PForcesModel, PSpinModel, PLifeModel,
                              PRenderDataBillboardModel>();
}

}  // namespace ps
}  // namespace talvek
