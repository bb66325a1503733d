// The dynamics world on Bullet; natively built into its own module (wheatroad-physics.so).
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include "physics/Dynamics.hpp"

namespace wr {

namespace {

btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform bt(glm::vec3 p, glm::quat q) { return btTransform(bt(q), bt(p)); }

// Solid statics block bodies; bodies block each other and are blocked by statics.
constexpr int groupBody = btBroadphaseProxy::DefaultFilter;
constexpr int groupStatic = btBroadphaseProxy::StaticFilter;

struct BulletBody final : DynamicsBody {
  // The shapes outlive the body, which points at them.
  std::unique_ptr<btCollisionShape> placeholder = std::make_unique<btSphereShape>(0.05f);
  std::unique_ptr<btCompoundShape> compound = std::make_unique<btCompoundShape>();
  std::vector<std::unique_ptr<btCollisionShape>> parts;
  std::unique_ptr<btRigidBody> rb;

  void place(glm::vec3 position, glm::quat rotation, bool restart) override {
    rb->setWorldTransform(bt(position, rotation));
    if (!restart) return;
    rb->setInterpolationWorldTransform(rb->getWorldTransform());
    rb->activate();
  }
  void pose(glm::vec3& position, glm::quat& rotation) const override {
    const btTransform& t = rb->getWorldTransform();
    position = gl(t.getOrigin());
    rotation = gl(t.getRotation());
  }
  glm::vec3 velocity() const override { return gl(rb->getLinearVelocity()); }
  void setVelocity(glm::vec3 v) override { rb->setLinearVelocity(bt(v)); }
  glm::vec3 angularVelocity() const override { return gl(rb->getAngularVelocity()); }
  void setAngularVelocity(glm::vec3 v) override { rb->setAngularVelocity(bt(v)); }
  void applyImpulse(glm::vec3 impulse) override { rb->applyCentralImpulse(bt(impulse)); }
  bool active() const override { return rb->isActive(); }
  void activate() override { rb->activate(); }
  void setFactors(glm::vec3 linear, glm::vec3 angular) override {
    rb->setLinearFactor(bt(linear));
    rb->setAngularFactor(bt(angular));
  }
  bool hasShape() const override { return rb->getCollisionShape() == compound.get(); }
  void shapeBounds(glm::vec3& lo, glm::vec3& hi) const override {
    btVector3 l, h;
    rb->getCollisionShape()->getAabb(rb->getWorldTransform(), l, h);
    lo = gl(l), hi = gl(h);
  }
  void bounds(glm::vec3& lo, glm::vec3& hi) const override {
    btVector3 l, h;
    rb->getAabb(l, h);
    lo = gl(l), hi = gl(h);
  }
};

// The lists Bullet grows as a level's bodies join and on the world's first step, sized when the
// world is made, so a level's first frame allocates none of them: only their capacity differs,
// never what they hold.
constexpr int roomForBodies = 16, roomForContacts = 64, roomForObjects = 256;

// Bullet's discrete world with the bookkeeping our world never needs left out of its step: the
// same passes in the same order on the same bodies, so every float comes out as before. It has
// no motion states to synchronise, no actions, no tick callbacks, no profiler to feed and no
// body that sweeps ahead (none has a motion threshold), so the predictive-contact pass, which
// works out every body's next place only to compare it with that threshold, is left with
// resetting the hit fractions.
class LeanWorld final : public btDiscreteDynamicsWorld {
public:
  // Not lean: Bullet's own step, every pass its own, for the tests to hold the lean one against.
  LeanWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c, bool lean)
      : btDiscreteDynamicsWorld(d, b, s, c), lean_(lean) {
    m_collisionObjects.reserve(roomForObjects);
    m_nonStaticRigidBodies.reserve(roomForBodies);
  }

  // One step of h: stepSimulation(h, 0, h) less its motion states and its profiler.
  void stepOnce(btScalar h) {
    if (!lean_) {
      stepSimulation(h, 0, h);
      return;
    }
    m_fixedTimeStep = 0;
    m_localTime = m_latencyMotionStateInterpolation ? 0 : h;
    if (btFuzzyZero(h)) return clearForces();
    saveKinematicState(h);
    applyGravity();
    internalSingleStepSimulation(h);
    clearForces();
  }

protected:
  void internalSingleStepSimulation(btScalar h) override {
    if (!lean_) return btDiscreteDynamicsWorld::internalSingleStepSimulation(h);
    if (m_internalPreTickCallback) (*m_internalPreTickCallback)(this, h);
    predictUnconstraintMotion(h);
    btDispatcherInfo& info = getDispatchInfo();
    info.m_timeStep = h;
    info.m_stepCount = 0;
    info.m_debugDraw = getDebugDrawer();
    createPredictiveContacts(h);
    performDiscreteCollisionDetection();
    calculateSimulationIslands();
    getSolverInfo().m_timeStep = h;
    solveConstraints(getSolverInfo());
    integrateTransforms(h);
    if (m_actions.size()) updateActions(h);
    updateActivationState(h);
    if (m_internalTickCallback) (*m_internalTickCallback)(this, h);
  }

  // Bullet's pass, less the damping of a body that has none: its speeds times (1 - 0)^h are the
  // speeds themselves, and the two powers are most of what the pass costs a body. No body here
  // has Bullet's additional damping.
  void predictUnconstraintMotion(btScalar h) override {
    if (!lean_) return btDiscreteDynamicsWorld::predictUnconstraintMotion(h);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->isStaticOrKinematicObject()) continue;
      if (body->getLinearDamping() != 0 || body->getAngularDamping() != 0) body->applyDamping(h);
      body->predictIntegratedTransform(h, body->getInterpolationWorldTransform());
    }
  }

  // Bullet's passes less their profiler samples, in the same order on the same objects.
  void performDiscreteCollisionDetection() override {
    if (!lean_) return btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    for (int i = 0; i < m_collisionObjects.size(); i++) {
      btCollisionObject* o = m_collisionObjects[i];
      if (m_forceUpdateAllAabbs || o->isActive()) updateSingleAabb(o);
    }
    m_broadphasePairCache->calculateOverlappingPairs(m_dispatcher1);
    // The dispatcher's own walk over the pairs, each handed to its near callback.
    struct Near final : btOverlapCallback {
      Near(btCollisionDispatcher& d, const btDispatcherInfo& i) : dispatcher(d), info(i) {}
      btCollisionDispatcher& dispatcher;
      const btDispatcherInfo& info;
      bool processOverlap(btBroadphasePair& pair) override {
        (*dispatcher.getNearCallback())(pair, dispatcher, info);
        return false;
      }
    } near(*static_cast<btCollisionDispatcher*>(m_dispatcher1), getDispatchInfo());
    m_broadphasePairCache->getOverlappingPairCache()->processAllOverlappingPairs(&near, m_dispatcher1,
                                                                                 getDispatchInfo());
  }

  // Islands for a world whose bodies that move by themselves touch none of the others (kinematic
  // ones join no island) and that has no joints: each such body is an island of its own, so the
  // union-find, its sorting and the walks over it are left out, and the islands' contacts go to
  // the solver in the very order, batches and states Bullet's island pass would give them.
  // Anything more goes to Bullet's own pass.
  void calculateSimulationIslands() override {
    eachAlone_ = false;
    if (!lean_) return btDiscreteDynamicsWorld::calculateSimulationIslands();
    movers_.resize(0);
    for (int i = 0; i < m_collisionObjects.size(); i++) {
      btCollisionObject* o = m_collisionObjects[i];
      o->setHitFraction(1.f);
      if (o->isStaticOrKinematicObject()) {
        o->setIslandTag(-1);
        o->setCompanionId(-2);
      } else {
        o->setIslandTag(movers_.size());
        o->setCompanionId(-1);
        movers_.push_back(o);
      }
    }
    bool apart = true;
    if (movers_.size() > 1) {
      btOverlappingPairCache* pairs = getPairCache();
      const int n = pairs->getNumOverlappingPairs();
      const btBroadphasePair* pair = n ? pairs->getOverlappingPairArrayPtr() : nullptr;
      for (int i = 0; i < n && apart; i++) {
        auto* a = static_cast<const btCollisionObject*>(pair[i].m_pProxy0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(pair[i].m_pProxy1->m_clientObject);
        apart = !(a && a->mergesSimulationIslands() && b && b->mergesSimulationIslands());
      }
    }
    if (!apart || m_constraints.size() || m_predictiveManifolds.size() || !m_islandManager->getSplitIslands() ||
        getDispatchInfo().m_deterministicOverlappingPairs)
      return btDiscreteDynamicsWorld::calculateSimulationIslands();
    eachAlone_ = true;
  }

  void solveConstraints(btContactSolverInfo& info) override {
    if (!eachAlone_) return btDiscreteDynamicsWorld::solveConstraints(info);
    btDispatcher* dispatcher = getDispatcher();
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), dispatcher->getNumManifolds());
    // An island sleeps when its body only wants to.
    for (int i = 0; i < movers_.size(); i++) {
      int state = movers_[i]->getActivationState();
      if (state != ACTIVE_TAG && state != DISABLE_DEACTIVATION) movers_[i]->setActivationState(ISLAND_SLEEPING);
    }
    contacts_.resize(0);
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; i++) {
      btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
      auto* a = const_cast<btCollisionObject*>(m->getBody0());
      auto* b = const_cast<btCollisionObject*>(m->getBody1());
      if (!((a && a->getActivationState() != ISLAND_SLEEPING) || (b && b->getActivationState() != ISLAND_SLEEPING)))
        continue;
      // A moving kinematic body wakes what it touches.
      if (a->isKinematicObject() && a->getActivationState() != ISLAND_SLEEPING && a->hasContactResponse())
        b->activate();
      if (b->isKinematicObject() && b->getActivationState() != ISLAND_SLEEPING && b->hasContactResponse())
        a->activate();
      if (dispatcher->needsResponse(a, b)) contacts_.push_back(m);
    }
    // Bullet's sort by island, which also reorders contacts of one island: so it runs as it is.
    if (contacts_.size() > 1) contacts_.quickSort(ByIsland());
    btIDebugDraw* draw = getDebugDrawer();
    if (movers_.size() == 1 && info.m_minimumSolverBatchSize > 1 && contacts_.size() <= info.m_minimumSolverBatchSize) {
      // One island: Bullet's one batch, its body and all the contacts if it is awake.
      const bool awake = movers_[0]->isActive();
      const int count = awake ? contacts_.size() : 0;
      m_constraintSolver->solveGroup(awake ? &movers_[0] : nullptr, awake ? 1 : 0, count ? &contacts_[0] : nullptr,
                                     count, nullptr, 0, info, draw, dispatcher);
      m_constraintSolver->allSolved(info, draw);
      return;
    }
    // The islands in order, each awake one's body and contacts gathered into batches.
    batchBodies_.resize(0);
    batchContacts_.resize(0);
    int from = 0;
    for (int island = 0; island < movers_.size(); island++) {
      int count = 0;
      if (from < contacts_.size() && ByIsland::island(contacts_[from]) == island) {
        while (from + count < contacts_.size() && ByIsland::island(contacts_[from + count]) == island) ++count;
      }
      if (movers_[island]->isActive()) {
        if (info.m_minimumSolverBatchSize <= 1) {
          m_constraintSolver->solveGroup(&movers_[island], 1, count ? &contacts_[from] : nullptr, count, nullptr, 0,
                                         info, draw, dispatcher);
        } else {
          batchBodies_.push_back(movers_[island]);
          for (int k = 0; k < count; k++) batchContacts_.push_back(contacts_[from + k]);
          if (batchContacts_.size() > info.m_minimumSolverBatchSize) solveBatch(info);
        }
      }
      from += count;
    }
    solveBatch(info);  // Bullet's last batch is solved even when empty
    m_constraintSolver->allSolved(info, draw);
  }

  void createPredictiveContacts(btScalar h) override {
    if (!lean_) return btDiscreteDynamicsWorld::createPredictiveContacts(h);
    if (m_predictiveManifolds.size()) releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->getCcdSquareMotionThreshold() != 0 && getDispatchInfo().m_useContinuous)
        createPredictiveContactsInternal(&body, 1, h);
      else
        body->setHitFraction(1.f);
    }
  }

private:
  // Bullet's order of contacts by island: that of their first body that moves by itself.
  struct ByIsland {
    static int island(const btPersistentManifold* m) {
      int a = m->getBody0()->getIslandTag();
      return a >= 0 ? a : m->getBody1()->getIslandTag();
    }
    bool operator()(const btPersistentManifold* l, const btPersistentManifold* r) const {
      return island(l) < island(r);
    }
  };

  void solveBatch(const btContactSolverInfo& info) {
    m_constraintSolver->solveGroup(batchBodies_.size() ? &batchBodies_[0] : nullptr, batchBodies_.size(),
                                   batchContacts_.size() ? &batchContacts_[0] : nullptr, batchContacts_.size(), nullptr,
                                   0, info, getDebugDrawer(), getDispatcher());
    batchBodies_.resize(0);
    batchContacts_.resize(0);
  }

  const bool lean_;
  bool eachAlone_ = false;  // this step's islands are one body each, worked out here
  btAlignedObjectArray<btCollisionObject*> movers_, batchBodies_;
  btAlignedObjectArray<btPersistentManifold*> contacts_, batchContacts_;
};

// A body's compound of boxes against a fixed box: what Bullet's compound algorithm does, pass for
// pass and in its order (the same contacts refreshed, the same children culled by the same
// bounds, the same child algorithms made and dropped), so every contact comes out as before. It
// leaves out what it can know without working it out again: the fixed box's bounds, which never
// move, and the second bounds test of a child it has just tested with the same bounds.
class CompoundBoxAlgorithm final : public btActivatingCollisionAlgorithm {
public:
  CompoundBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                       const btCollisionObjectWrapper* w1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, w0, w1), swapped_(swapped), shared_(ci.m_manifold) {
    const btCollisionObjectWrapper* c = swapped ? w1 : w0;
    revision_ = static_cast<const btCompoundShape*>(c->getCollisionShape())->getUpdateRevision();
    makeChildren(w0, w1);
  }
  ~CompoundBoxAlgorithm() override { dropChildren(); }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    const btCollisionObjectWrapper* c = swapped_ ? w1 : w0;
    const btCollisionObjectWrapper* o = swapped_ ? w0 : w1;
    auto* compound = static_cast<const btCompoundShape*>(c->getCollisionShape());
    if (compound->getUpdateRevision() != revision_) {
      dropChildren();
      makeChildren(w0, w1);
      revision_ = compound->getUpdateRevision();
    }
    const int n = children_.size();
    if (n == 0) return;
    for (int i = 0; i < n; i++) {
      if (!children_[i]) continue;
      manifolds_.resize(0);
      children_[i]->getAllContactManifolds(manifolds_);
      for (int m = 0; m < manifolds_.size(); m++) {
        if (!manifolds_[m]->getNumContacts()) continue;
        out->setPersistentManifold(manifolds_[m]);
        out->refreshContactPoints();
        out->setPersistentManifold(nullptr);
      }
    }
    manifolds_.resize(0);

    Pass pass{this, c, o, compound, info, out};
    // The other box's bounds where it stands; a fixed one never moves, so they are kept.
    if (!o->getCollisionObject()->isStaticObject() || !haveOtherBounds_) {
      o->getCollisionShape()->getAabb(o->getWorldTransform(), otherLo_, otherHi_);
      haveOtherBounds_ = o->getCollisionObject()->isStaticObject();
    }
    tested_.resize(n);
    for (int i = 0; i < n; i++) tested_[i] = 0;
    if (const btDbvt* tree = compound->getDynamicAabbTree()) {
      btTransform otherInCompound = c->getWorldTransform().inverse() * o->getWorldTransform();
      btVector3 lo, hi;
      o->getCollisionShape()->getAabb(otherInCompound, lo, hi);
      const btScalar t = out->m_closestPointDistanceThreshold;
      lo -= btVector3(t, t, t);
      hi += btVector3(t, t, t);
      const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(lo, hi);
      // A tree of one box is its leaf: the walk would test just that.
      if (tree->m_root && tree->m_root->isleaf()) {
        if (Intersect(tree->m_root->volume, bounds)) pass.Process(tree->m_root);
      } else {
        tree->collideTVNoStackAlloc(tree->m_root, bounds, stack_, pass);
      }
    } else {
      for (int i = 0; i < n; i++) pass.child(compound->getChildShape(i), i);
    }

    // A child whose box no longer meets the other box's lets its algorithm and contacts go. One
    // tested above with no distance allowed passed this very test.
    const bool sameTest = out->m_closestPointDistanceThreshold == btScalar(0);
    for (int i = 0; i < n; i++) {
      if (!children_[i] || (sameTest && tested_[i] == 2)) continue;
      btTransform world = c->getWorldTransform() * compound->getChildTransform(i);
      btVector3 lo, hi;
      compound->getChildShape(i)->getAabb(world, lo, hi);
      if (!TestAabbAgainstAabb2(lo, hi, otherLo_, otherHi_)) drop(i);
    }
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;  // nothing sweeps ahead in this world
  }

  void getAllContactManifolds(btManifoldArray& array) override {
    for (int i = 0; i < children_.size(); i++)
      if (children_[i]) children_[i]->getAllContactManifolds(array);
  }

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundBoxAlgorithm));
      return new (mem) CompoundBoxAlgorithm(ci, w0, w1, m_swapped);
    }
  };

private:
  // One child against the other box, as the tree finds it.
  struct Pass final : btDbvt::ICollide {
    Pass(CompoundBoxAlgorithm* a, const btCollisionObjectWrapper* c, const btCollisionObjectWrapper* o,
         const btCompoundShape* s, const btDispatcherInfo& i, btManifoldResult* r)
        : self(a), compoundWrap(c), otherWrap(o), compound(s), info(i), out(r) {}
    CompoundBoxAlgorithm* self;
    const btCollisionObjectWrapper* compoundWrap;
    const btCollisionObjectWrapper* otherWrap;
    const btCompoundShape* compound;
    const btDispatcherInfo& info;
    btManifoldResult* out;

    void Process(const btDbvtNode* leaf) override { child(compound->getChildShape(leaf->dataAsInt), leaf->dataAsInt); }
    void child(const btCollisionShape* shape, int i) {
      if (gCompoundChildShapePairCallback && !gCompoundChildShapePairCallback(otherWrap->getCollisionShape(), shape))
        return;
      const btTransform& childTrans = compound->getChildTransform(i);
      btTransform world = compoundWrap->getWorldTransform() * childTrans;
      btVector3 lo, hi;
      shape->getAabb(world, lo, hi);
      const btScalar t = out->m_closestPointDistanceThreshold;
      lo -= btVector3(t, t, t);
      hi += btVector3(t, t, t);
      self->tested_[i] = 1;
      if (!TestAabbAgainstAabb2(lo, hi, self->otherLo_, self->otherHi_)) return;
      self->tested_[i] = 2;
      btTransform pre = childTrans;
      if (compoundWrap->m_preTransform) pre = *compoundWrap->m_preTransform * childTrans;
      btCollisionObjectWrapper wrap(compoundWrap, shape, compoundWrap->getCollisionObject(), world, pre, -1, i);
      btCollisionAlgorithm* algo;
      const bool once = t > 0;
      if (once) {
        algo = self->m_dispatcher->findAlgorithm(&wrap, otherWrap, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
      } else {
        if (!self->children_[i])
          self->children_[i] =
              self->m_dispatcher->findAlgorithm(&wrap, otherWrap, self->shared_, BT_CONTACT_POINT_ALGORITHMS);
        algo = self->children_[i];
      }
      const btCollisionObjectWrapper* kept;
      const bool first = out->getBody0Internal() == compoundWrap->getCollisionObject();
      if (first) {
        kept = out->getBody0Wrap();
        out->setBody0Wrap(&wrap);
        out->setShapeIdentifiersA(-1, i);
      } else {
        kept = out->getBody1Wrap();
        out->setBody1Wrap(&wrap);
        out->setShapeIdentifiersB(-1, i);
      }
      algo->processCollision(&wrap, otherWrap, info, out);
      if (out->getBody0Internal() == compoundWrap->getCollisionObject())
        out->setBody0Wrap(kept);
      else
        out->setBody1Wrap(kept);
      if (once) {
        algo->~btCollisionAlgorithm();
        self->m_dispatcher->freeCollisionAlgorithm(algo);
      }
    }
  };

  void makeChildren(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1) {
    const btCollisionObjectWrapper* c = swapped_ ? w1 : w0;
    const btCollisionObjectWrapper* o = swapped_ ? w0 : w1;
    auto* compound = static_cast<const btCompoundShape*>(c->getCollisionShape());
    const int n = compound->getNumChildShapes();
    children_.resize(n);
    for (int i = 0; i < n; i++) {
      children_[i] = nullptr;
      if (compound->getDynamicAabbTree()) continue;
      btCollisionObjectWrapper wrap(c, compound->getChildShape(i), c->getCollisionObject(), c->getWorldTransform(), -1,
                                    i);
      children_[i] = m_dispatcher->findAlgorithm(&wrap, o, shared_, BT_CONTACT_POINT_ALGORITHMS);
    }
  }
  void drop(int i) {
    children_[i]->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(children_[i]);
    children_[i] = nullptr;
  }
  void dropChildren() {
    for (int i = 0; i < children_.size(); i++)
      if (children_[i]) drop(i);
  }

  bool swapped_;
  bool haveOtherBounds_ = false;
  int revision_;
  btPersistentManifold* shared_;
  btAlignedObjectArray<btCollisionAlgorithm*> children_;
  btAlignedObjectArray<unsigned char> tested_;  // this pass: 1 tested, 2 met the other box
  btManifoldArray manifolds_;
  btNodeStack stack_;
  btVector3 otherLo_, otherHi_;
};

// Bullet's pools of contacts and pair algorithms: its defaults, 4,096 of each, are 3.6 MB made
// and written at once, for a world that holds a few bodies; past the pools it takes from the heap.
btDefaultCollisionConstructionInfo smallPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}

struct RoomyDispatcher final : btCollisionDispatcher {
  explicit RoomyDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
    m_manifoldsPtr.reserve(roomForContacts);
  }
};

struct RoomySolver final : btSequentialImpulseConstraintSolver {
  RoomySolver() {
    m_tmpSolverBodyPool.reserve(roomForBodies);
    m_tmpSolverContactConstraintPool.reserve(roomForContacts);
    m_tmpSolverContactFrictionConstraintPool.reserve(2 * roomForContacts);
    m_orderTmpConstraintPool.reserve(roomForContacts);
    m_orderFrictionConstraintPool.reserve(2 * roomForContacts);
  }
};

struct BulletWorld final : DynamicsWorld {
  btDefaultCollisionConfiguration config{smallPools()};
  RoomyDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  RoomySolver solver;
  LeanWorld dynamics;
  CompoundBoxAlgorithm::CreateFunc compoundBox{false}, boxCompound{true};
  // The fixed boxes; the dynamics world keeps pointers to them.
  struct Fixed {
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btBoxShape> shape;
  };
  std::vector<Fixed> fixed;

  explicit BulletWorld(bool lean) : dynamics(&dispatcher, &broadphase, &solver, &config, lean) {
    // Our own algorithm fits the pool Bullet made for its algorithms, or Bullet's own stays.
    if (lean && sizeof(CompoundBoxAlgorithm) <= size_t(config.getCollisionAlgorithmPool()->getElementSize())) {
      dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &compoundBox);
      dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &boxCompound);
    }
    // Bounds are brought up to date only for what is awake: statics and sleeping bodies keep theirs.
    dynamics.setForceUpdateAllAabbs(false);
    // The broadphase's walk over its two trees takes a stack of this size at its first pairing.
    for (btDbvt& tree : broadphase.m_sets) tree.m_stkStack.resize(btDbvt::DOUBLE_STACKSIZE);
    dynamics.getSimulationIslandManager()->getUnionFind().allocate(roomForBodies);
  }
  ~BulletWorld() override {
    for (auto& f : fixed) dynamics.removeCollisionObject(f.object.get());
  }

  void setGravity(glm::vec3 g) override { dynamics.setGravity(bt(g)); }
  void step(float h) override { dynamics.stepOnce(h); }

  void addFixed(const DynamicsBox& box) override {
    Fixed f{std::make_unique<btCollisionObject>(), std::make_unique<btBoxShape>(bt(box.half))};
    f.object->setCollisionShape(f.shape.get());
    f.object->setWorldTransform(bt(box.center, box.rotation));
    f.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    f.object->setActivationState(ISLAND_SLEEPING);  // never moves, so its bounds need no update per step
    dynamics.addCollisionObject(f.object.get(), groupStatic, groupBody);
    fixed.push_back(std::move(f));
  }
  void removeFixed(uint32_t at) override {
    dynamics.removeCollisionObject(fixed[at].object.get());
    fixed[at] = std::move(fixed.back());
    fixed.pop_back();
  }

  std::unique_ptr<DynamicsBody> addBody(const DynamicsBodySettings& s) override {
    auto b = std::make_unique<BulletBody>();
    btRigidBody::btRigidBodyConstructionInfo info(s.mass, nullptr, b->placeholder.get());
    info.m_friction = s.friction;
    info.m_linearDamping = s.drag;
    b->rb = std::make_unique<btRigidBody>(info);
    btRigidBody& rb = *b->rb;
    rb.setWorldTransform(bt(s.position, s.rotation));
    rb.setInterpolationWorldTransform(
        rb.getWorldTransform());  // else a kinematic body's first step is a leap from the origin
    // A dynamic body that has lain still for a while sleeps, and Bullet leaves it out of its step
    // until something moves it; kinematic bodies never do, so what they touch always wakes.
    if (s.kinematic)
      rb.setActivationState(DISABLE_DEACTIVATION);
    else
      rb.setSleepingThresholds(s.sleepingSpeed, s.sleepingTurn);
    if (s.kinematic) rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (!s.useGravity) rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    dynamics.addRigidBody(&rb, groupBody, 0);  // blocks nothing until it has a shape
    if (!s.useGravity) rb.setGravity(btVector3(0, 0, 0));
    if (!s.kinematic) rb.setLinearVelocity(bt(s.velocity));
    return b;
  }
  void removeBody(DynamicsBody& b) override { dynamics.removeRigidBody(static_cast<BulletBody&>(b).rb.get()); }

  void setShape(DynamicsBody& body, const std::vector<DynamicsBox>& parts, float mass, bool useGravity) override {
    auto& b = static_cast<BulletBody&>(body);
    dynamics.removeRigidBody(b.rb.get());
    auto compound = std::make_unique<btCompoundShape>();
    b.parts.clear();
    for (const DynamicsBox& p : parts) {
      auto part = std::make_unique<btBoxShape>(bt(p.half));
      compound->addChildShape(bt(p.center, p.rotation), part.get());
      b.parts.push_back(std::move(part));
    }
    bool hasShape = !parts.empty();
    b.compound = std::move(compound);
    b.rb->setCollisionShape(hasShape ? static_cast<btCollisionShape*>(b.compound.get()) : b.placeholder.get());
    btVector3 inertia(0, 0, 0);
    if (mass > 0) b.rb->getCollisionShape()->calculateLocalInertia(mass, inertia);
    b.rb->setMassProps(mass, inertia);
    b.rb->updateInertiaTensor();
    dynamics.addRigidBody(b.rb.get(), groupBody, hasShape ? (groupBody | groupStatic) : 0);
    if (!useGravity) b.rb->setGravity(btVector3(0, 0, 0));
  }

  // Its speed from the last place (a turn worked out only if it turned), and the box of a solid
  // one where sweeps find it.
  void idleKinematic(DynamicsBody& body, float h) override {
    auto& b = static_cast<BulletBody&>(body);
    btRigidBody& rb = *b.rb;
    const btTransform from = rb.getInterpolationWorldTransform(), &to = rb.getWorldTransform();
    if (from.getBasis() == to.getBasis()) {
      btVector3 v = (to.getOrigin() - from.getOrigin()) / h;
      rb.setLinearVelocity(v);
      rb.setAngularVelocity(btVector3(0, 0, 0));
      rb.setInterpolationLinearVelocity(v);
      rb.setInterpolationAngularVelocity(btVector3(0, 0, 0));
      rb.setInterpolationWorldTransform(to);
    } else {
      rb.saveKinematicState(h);
    }
    if (b.hasShape()) dynamics.updateSingleAabb(&rb);
  }
};

}  // namespace

std::unique_ptr<DynamicsWorld> makeReferenceDynamicsWorld() { return std::make_unique<BulletWorld>(false); }

}  // namespace wr

extern "C" __attribute__((visibility("default"))) wr::DynamicsWorld* wr_dynamics_create() {
  return new wr::BulletWorld(true);
}
