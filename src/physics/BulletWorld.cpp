// The dynamics world on Bullet; natively built into its own module (wheatroad-physics.so).
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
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
  LeanWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
            btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    m_collisionObjects.reserve(roomForObjects);
    m_nonStaticRigidBodies.reserve(roomForBodies);
  }

  // One step of h: stepSimulation(h, 0, h) less its motion states and its profiler.
  void stepOnce(btScalar h) {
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

  void createPredictiveContacts(btScalar h) override {
    if (m_predictiveManifolds.size()) releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->getCcdSquareMotionThreshold() != 0 && getDispatchInfo().m_useContinuous)
        createPredictiveContactsInternal(&body, 1, h);
      else
        body->setHitFraction(1.f);
    }
  }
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
  LeanWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  // The fixed boxes; the dynamics world keeps pointers to them.
  struct Fixed {
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btBoxShape> shape;
  };
  std::vector<Fixed> fixed;

  BulletWorld() {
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

}  // namespace wr

extern "C" __attribute__((visibility("default"))) wr::DynamicsWorld* wr_dynamics_create() {
  return new wr::BulletWorld();
}
