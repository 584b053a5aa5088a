// Mesh animations: the vertices of the named groups moved from their rest pose by
// each component's transform, a parent's transform carried to its children.
// Computed only when asked for (a query or a visual's device mesh), never per step.
#include <algorithm>

#include "sim/src/internal.h"

namespace vantor::sim {

namespace {

using detail::AnimComponent;
using detail::VesselRec;

// Maps p to m * p + t. A default one is the identity, so a group that no component lists stays at
// rest.
struct Affine {
    MATRIX3 m = detail::Identity();
    VECTOR3 t{};
    VECTOR3 Apply(const VECTOR3 &p) const { return detail::Mul(m, p) + t; }
};

// (a o b)(p) = a(b(p))
Affine Compose(const Affine &a, const Affine &b)
{
    return {detail::Mul(a.m, b.m), detail::Mul(a.m, b.t) + a.t};
}

// Linear in the state inside [state0, state1], 0 below, 1 above.
double Fraction(const AnimComponent &c, double state)
{
    // An empty interval acts as a switch at state0, which also keeps the division below from
    // dividing by zero.
    if (c.state1 == c.state0) return state >= c.state0 ? 1.0 : 0.0;
    // With state0 0.2 and state1 0.6, a state of 0.3 gives 0.25, and 0.7 is held at 1.
    return std::clamp((state - c.state0) / (c.state1 - c.state0), 0.0, 1.0);
}

// The transform for the signed share f of the component's full motion; a negative f turns or
// shifts backwards.
Affine Local(const AnimComponent &c, double f)
{
    Affine a;
    if (c.trans->type == MGROUP_TRANSFORM::ROTATE) {
        const auto *r = static_cast<const MGROUP_ROTATE *>(c.trans);
        const double len = length(r->axis);
        // A zero axis has no direction to normalise, so the component leaves its groups unmoved.
        if (len == 0) return a;
        // Positive angles turn in the attitude convention's sense about the axis.
        a.m = detail::RotationAbout(r->axis * (static_cast<double>(r->angle) * f / len));
        // Chosen so that ref maps to itself: m * ref + t = ref, a turn about ref instead of the
        // vessel origin.
        a.t = r->ref - detail::Mul(a.m, r->ref);
    } else if (c.trans->type == MGROUP_TRANSFORM::TRANSLATE) {
        a.t = static_cast<const MGROUP_TRANSLATE *>(c.trans)->shift * f;
    }
    return a;
}

// Effective transform of every component, in creation order (parents come first).
std::vector<Affine> Effective(const VesselRec &v)
{
    std::vector<Affine> eff(v.components.size());
    for (size_t i = 0; i < v.components.size(); ++i) {
        const AnimComponent &c = v.components[i];
        const detail::Animation &anim = v.animations[c.anim];
        // The mesh is modelled at the initial state, so the motion counts from there. Over the
        // interval 0 to 1 with initial 0.25, state 1 gives 0.75, state 0 gives -0.25 and state
        // 0.25 gives no motion.
        const double f = Fraction(c, anim.state) - Fraction(c, anim.initial);
        Affine own = Local(c, f);
        if (c.parent != nullptr) {
            // The parent is found by its address among the earlier components only, whose entries
            // in eff are already filled. If it is not there, the component keeps its own transform
            // alone.
            size_t p = 0;
            while (p < i && &v.components[p] != c.parent)
                ++p;
            // The component's own motion comes first, then the parent's. eff[p] already holds the
            // parent's ancestors, so one composition covers the whole chain.
            if (p < i) own = Compose(eff[p], own);
        }
        eff[i] = own;
    }
    return eff;
}

bool Lists(const AnimComponent &c, UINT mesh_idx, UINT group)
{
    if (c.trans->mesh != mesh_idx || c.trans->grp == nullptr) return false;
    for (UINT k = 0; k < c.trans->ngrp; ++k)
        if (c.trans->grp[k] == group) return true;
    return false;
}

// The transform that carries a group from rest, vessel frame.
Affine GroupTransform(const VesselRec &v, const std::vector<Affine> &eff, UINT mesh_idx, UINT group)
{
    Affine total;
    // Each further component that lists the group acts on the result of the earlier ones, so
    // creation order matters.
    for (size_t i = 0; i < v.components.size(); ++i)
        if (Lists(v.components[i], mesh_idx, group)) total = Compose(eff[i], total);
    return total;
}

} // namespace

std::vector<VECTOR3> detail::World::AnimatedGroup(const VesselRec &v, UINT mesh_idx, UINT group) const
{
    // A bad index throws here, whereas GroupPoses answers it with an empty list.
    if (mesh_idx >= v.meshes.size() || v.meshes[mesh_idx].mesh == nullptr)
        throw Error("vessel \"" + v.name + "\" has no mesh " + std::to_string(mesh_idx));
    const Mesh &mesh = *v.meshes[mesh_idx].mesh;
    if (group >= mesh.groups.size())
        throw Error("mesh " + std::to_string(mesh_idx) + " of vessel \"" + v.name + "\" has no group " +
                    std::to_string(group));
    const Affine tr = GroupTransform(v, Effective(v), mesh_idx, group);
    const VECTOR3 ofs = v.meshes[mesh_idx].ofs;
    std::vector<VECTOR3> out;
    // The offset goes on before the transform, because axes, reference points and shifts are in
    // the vessel frame.
    for (const MeshVertex &p : mesh.groups[group].vertices)
        out.push_back(tr.Apply(VECTOR3{p.x, p.y, p.z} + ofs));
    return out;
}

std::vector<GroupPose> detail::World::GroupPoses(const VesselRec &v, UINT mesh_idx) const
{
    std::vector<GroupPose> out;
    if (mesh_idx >= v.meshes.size() || v.meshes[mesh_idx].mesh == nullptr || v.meshes[mesh_idx].deleted)
        return out;
    const std::vector<Affine> eff = Effective(v);
    const VECTOR3 ofs = v.meshes[mesh_idx].ofs;
    const size_t n = v.meshes[mesh_idx].mesh->groups.size();
    out.reserve(n);
    for (size_t g = 0; g < n; ++g) {
        const Affine tr = GroupTransform(v, eff, mesh_idx, static_cast<UINT>(g));
        // m * (p + ofs) + t equals m * p + (m * ofs + t), so transforming the offset gives the
        // shift for bare mesh vertices.
        out.push_back({tr.m, tr.Apply(ofs)});
    }
    return out;
}

// Positions are computed from rest, not from out, so repeated calls do not accumulate motion.
// mesh_idx must be valid, as it is not checked here.
void detail::World::ApplyAnimations(const VesselRec &v, UINT mesh_idx, const Mesh &rest, Mesh &out) const
{
    const std::vector<Affine> eff = Effective(v);
    const VECTOR3 ofs = v.meshes[mesh_idx].ofs;
    const size_t n = std::min(rest.groups.size(), out.groups.size());
    for (size_t g = 0; g < n; ++g) {
        const Affine tr = GroupTransform(v, eff, mesh_idx, static_cast<UINT>(g));
        const auto &src = rest.groups[g].vertices;
        auto &dst = out.groups[g].vertices;
        for (size_t k = 0; k < src.size() && k < dst.size(); ++k) {
            // Device meshes stay in mesh coordinates.
            const VECTOR3 p = tr.Apply(VECTOR3{src[k].x, src[k].y, src[k].z} + ofs) - ofs;
            // Normals are directions: they take the rotation but neither the shift nor the offset.
            const VECTOR3 nn = detail::Mul(tr.m, VECTOR3{src[k].nx, src[k].ny, src[k].nz});
            dst[k].x = p.x, dst[k].y = p.y, dst[k].z = p.z;
            dst[k].nx = nn.x, dst[k].ny = nn.y, dst[k].nz = nn.z;
        }
    }
}

} // namespace vantor::sim
