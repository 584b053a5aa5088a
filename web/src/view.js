// The 3D view: stars, the Sun as the light and as a disc of its apparent size, each vessel's
// mesh with its groups posed and its materials coloured as the simulator has them, plumes
// while thrusters fire. The simulator's frame is left-handed; one mirrored root makes it
// three.js's right-handed one.
import * as THREE from 'three';
import { ObjectLoader } from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { withToken } from './url.js';

const kSunDistance = 40000; // [m] where the Sun's disc is drawn
const kFar = 100000;

export class View {
  constructor(canvas) {
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(0x02030a);
    this.camera = new THREE.PerspectiveCamera(45, 1, 0.1, kFar);
    this.camera.position.set(9, 5, 14);
    this.controls = new OrbitControls(this.camera, canvas);
    this.controls.enableDamping = true;
    this.world = new THREE.Group();
    this.world.scale.set(1, 1, -1);
    this.scene.add(this.world);
    this.sunLight = new THREE.DirectionalLight(0xffffff, 3.0);
    this.world.add(this.sunLight);
    this.world.add(this.sunLight.target);
    this.scene.add(new THREE.AmbientLight(0x8090b0, 0.35));
    this.sunDisc = new THREE.Mesh(new THREE.CircleGeometry(1, 48), new THREE.MeshBasicMaterial({ color: 0xfff4d8 }));
    this.world.add(this.sunDisc);
    this.scene.add(this.stars());
    this.meshCache = new Map(); // url -> Promise of JSON
    this.vessels = new Map(); // name -> {root, meshes: Map(index -> Object3D), plumes}
    this.loader = new ObjectLoader();
  }

  stars() {
    const n = 2500, pos = new Float32Array(n * 3);
    let seed = 12345;
    const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    for (let i = 0; i < n; i++) {
      const z = 2 * rnd() - 1, a = 2 * Math.PI * rnd(), r = Math.sqrt(1 - z * z);
      pos.set([r * Math.cos(a) * kFar * 0.9, z * kFar * 0.9, r * Math.sin(a) * kFar * 0.9], i * 3);
    }
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(pos, 3));
    return new THREE.Points(g, new THREE.PointsMaterial({ color: 0xdde4ff, size: 1.6, sizeAttenuation: false }));
  }

  resize(w, h) {
    this.renderer.setSize(w, h, false);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
  }

  meshJson(url) {
    if (!this.meshCache.has(url)) this.meshCache.set(url, fetch(withToken(url)).then((r) => r.json()));
    return this.meshCache.get(url);
  }

  // The set of vessels and their meshes, from a hello.
  setVessels(hello) {
    const names = new Set(hello.vessels.map((v) => v.name));
    for (const [name, v] of this.vessels) {
      if (!names.has(name)) {
        this.world.remove(v.root);
        this.vessels.delete(name);
      }
    }
    for (const v of hello.vessels) {
      if (this.vessels.has(v.name)) continue;
      const entry = { root: new THREE.Group(), meshes: new Map(), plumes: new THREE.Group() };
      entry.root.matrixAutoUpdate = false;
      entry.root.name = v.name;
      entry.root.add(entry.plumes);
      this.world.add(entry.root);
      this.vessels.set(v.name, entry);
      for (const m of v.meshes) {
        this.meshJson(m.url).then((json) => {
          const obj = this.loader.parse(json);
          obj.traverse((o) => { if (o.isMesh) o.material = o.material.clone(); });
          entry.meshes.set(m.index, obj);
          entry.root.add(obj);
        });
      }
    }
  }

  // Poses, colours, plumes, the Sun, from a state message.
  update(state) {
    const sun = new THREE.Vector3(...state.sun.pos);
    const dist = sun.length();
    const dir = sun.clone().normalize();
    this.sunLight.position.copy(dir).multiplyScalar(1000);
    this.sunDisc.position.copy(dir).multiplyScalar(kSunDistance);
    const r = kSunDistance * Math.tan(Math.asin(Math.min(1, state.sun.radius / dist)));
    this.sunDisc.scale.set(r, r, r);
    this.sunDisc.lookAt(this.camera.position);
    const seen = new Set();
    for (const v of state.vessels) {
      const entry = this.vessels.get(v.name);
      if (!entry) continue;
      seen.add(v.name);
      const R = v.rot, p = v.pos;
      entry.root.matrix.set(R[0], R[1], R[2], p[0], R[3], R[4], R[5], p[1], R[6], R[7], R[8], p[2], 0, 0, 0, 1);
      entry.root.matrixWorldNeedsUpdate = true;
      for (const [index, obj] of entry.meshes) {
        const m = v.meshes.find((x) => x.index === index);
        obj.visible = !!m;
        if (!m) continue;
        for (const child of obj.children) {
          const g = m.groups[child.userData.group];
          if (g === undefined) continue;
          // 0: the group at rest.
          if (g === 0) child.matrix.identity();
          else child.matrix.set(g[0], g[1], g[2], g[9], g[3], g[4], g[5], g[10], g[6], g[7], g[8], g[11], 0, 0, 0, 1);
          child.matrixWorldNeedsUpdate = true;
          const mat = m.materials[child.userData.material];
          if (mat && child.material.color) {
            child.material.color.setRGB(mat.diffuse[0], mat.diffuse[1], mat.diffuse[2]);
            child.material.emissive.setRGB(mat.emissive[0], mat.emissive[1], mat.emissive[2]);
          }
        }
      }
      this.plumes(entry, v.thrusters);
    }
  }

  plumes(entry, thrusters) {
    while (entry.plumes.children.length > thrusters.length) entry.plumes.remove(entry.plumes.children.at(-1));
    while (entry.plumes.children.length < thrusters.length) {
      const cone = new THREE.Mesh(new THREE.ConeGeometry(0.25, 1, 16, 1, true),
        new THREE.MeshBasicMaterial({ color: 0xffb060, transparent: true, opacity: 0.75, side: THREE.DoubleSide }));
      cone.geometry.translate(0, -0.5, 0); // apex at the nozzle, opening along -y
      entry.plumes.add(cone);
    }
    thrusters.forEach((th, i) => {
      const cone = entry.plumes.children[i];
      const len = 0.5 + 4 * th.level;
      cone.position.set(...th.pos);
      // The exhaust leaves against the thrust.
      cone.quaternion.setFromUnitVectors(new THREE.Vector3(0, -1, 0), new THREE.Vector3(...th.dir).negate().normalize());
      cone.scale.set(1 + th.level, len, 1 + th.level);
    });
  }

  // Camera distance for the focus vessel's meshes, once they have arrived.
  fit(name) {
    const entry = this.vessels.get(name);
    if (!entry || entry.meshes.size === 0) return false;
    const box = new THREE.Box3().setFromObject(entry.root);
    if (box.isEmpty()) return false;
    const r = Math.max(1, box.getSize(new THREE.Vector3()).length() / 2);
    const dir = this.camera.position.clone().sub(this.controls.target).normalize();
    this.controls.target.set(0, 0, 0);
    this.camera.position.copy(dir.multiplyScalar(r * 2.6));
    return true;
  }

  render() {
    this.controls.update();
    this.renderer.render(this.scene, this.camera);
  }
}
