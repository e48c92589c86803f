// The page's WebRTC objects over the window's own layer, injected by the
// shell into our own top frame after the bridge. Each peer connection of the
// page asks the program for its pipeline on the first call that needs one (a
// connection only made and closed, as libraries do to probe, costs nothing),
// queues its calls in order on it, and hears its candidates, states,
// channels and messages through the "webrtc" event. The objects are ordinary
// globals, so libraries that wrap them (webrtc-adapter) can.
// Built to a classic script (scripts/native-scripts.mjs) and embedded in the
// program.
import type { ShellIpc } from '../types'

(function () {
  'use strict';
  var shell = window.__VT_SHELL__ as ShellIpc;
  if (!shell || typeof window.RTCPeerConnection === 'function') return;
  function call(what: any, args: any) { return shell.invoke('plugin:webrtc|' + what, args); }
  function domError(name: any, message: any) {
    try { return new DOMException(message, name); } catch (e) { var err = new Error(message); err.name = name; return err; }
  }
  function asError(e: any) {
    if (e instanceof Error || (typeof DOMException === 'function' && e instanceof DOMException)) return e;
    return domError('OperationError', String(e));
  }
  function fire(target: any, type: any, props?: any) {
    var ev = new Event(type);
    if (props) for (var k in props) Object.defineProperty(ev, k, { value: props[k], configurable: true, enumerable: true, writable: true });
    target.dispatchEvent(ev);
  }
  // `on<type>` attributes as accessors over addEventListener, as the platform's are.
  function handlerAttributes(proto: any, types: any) {
    types.forEach(function (type: any) {
      Object.defineProperty(proto, 'on' + type, {
        configurable: true, enumerable: true,
        get: function () { return this['_on' + type] || null; },
        set: function (fn: any) {
          if (this['_on' + type]) this.removeEventListener(type, this['_on' + type]);
          this['_on' + type] = typeof fn === 'function' ? fn : null;
          if (this['_on' + type]) this.addEventListener(type, this['_on' + type]);
        }
      });
    });
  }
  function uuid() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
    return 'vt-' + Math.random().toString(36).slice(2) + Date.now().toString(36);
  }
  function byteLength(data: any) {
    if (typeof data === 'string') return new TextEncoder().encode(data).length;
    if (data instanceof Blob) return data.size;
    return data.byteLength || 0;
  }

  // ---- events from the program ---------------------------------------------
  var connections = new Map();  // program's number -> RTCPeerConnection
  var early = new Map();        // events of a number not known yet
  var listening: Promise<unknown> | null = null;
  function listen() {
    if (!listening) {
      var handler = shell.transformCallback(function (e: any) {
        var ev = e && e.payload;
        if (!ev || typeof ev.pc !== 'number') return;
        var pc = connections.get(ev.pc);
        if (pc) return pc._event(ev);
        if (!early.has(ev.pc)) early.set(ev.pc, []);
        early.get(ev.pc).push(ev);
      });
      listening = shell.invoke('plugin:event|listen', { event: 'webrtc', target: { kind: 'Any' }, handler: handler });
    }
    return listening;
  }

  // ---- descriptions and candidates -----------------------------------------
  class RTCSessionDescription {
    declare type: any; declare sdp: any;
    constructor(init: any) {
      init = init || {};
      this.type = init.type || '';
      this.sdp = init.sdp || '';
    }
    toJSON() { return { type: this.type, sdp: this.sdp }; }
  }
  var CANDIDATE_FIELDS = ['foundation', 'component', 'protocol', 'priority', 'address', 'port', 'type'];
  class RTCIceCandidate {
    declare candidate: any; declare sdpMid: any; declare sdpMLineIndex: any; declare usernameFragment: any;
    constructor(init: any) {
      init = init || {};
      if (init.sdpMid == null && init.sdpMLineIndex == null) throw new TypeError('sdpMid and sdpMLineIndex are both null');
      var text = String(init.candidate || '');
      this.candidate = text.indexOf('a=') === 0 ? text.slice(2) : text;
      this.sdpMid = init.sdpMid == null ? null : String(init.sdpMid);
      this.sdpMLineIndex = init.sdpMLineIndex == null ? null : Number(init.sdpMLineIndex);
      this.usernameFragment = init.usernameFragment == null ? null : String(init.usernameFragment);
    }
    _part(i: any) {
      var p = this.candidate.replace(/^candidate:/, '').split(' ');
      return p[i];
    }
    get foundation() { return this._part(0) || null; }
    get component() { var c = this._part(1); return c === '1' ? 'rtp' : c === '2' ? 'rtcp' : null; }
    get protocol() { var p = this._part(2); return p ? p.toLowerCase() : null; }
    get priority() { var p = this._part(3); return p ? Number(p) : null; }
    get address() { return this._part(4) || null; }
    get port() { var p = this._part(5); return p ? Number(p) : null; }
    get type() { var i = this.candidate.split(' ').indexOf('typ'); return i < 0 ? null : this.candidate.split(' ')[i + 1]; }
    toJSON() {
      return { candidate: this.candidate, sdpMid: this.sdpMid, sdpMLineIndex: this.sdpMLineIndex, usernameFragment: this.usernameFragment };
    }
  }
  void CANDIDATE_FIELDS;

  // ---- audio: a track stands for the window's capture ----------------------
  class VtAudioTrack extends EventTarget {
    declare id: any; declare kind: any; declare label: any; declare muted: any; declare contentHint: any; declare _remote: any; declare _enabled: any; declare _ended: any; declare _owners: any;
    constructor(label: any, remote: any) {
      super();
      this.id = uuid();
      this.kind = 'audio';
      this.label = label;
      this.muted = false;
      this.contentHint = '';
      this._remote = !!remote;
      this._enabled = true;
      this._ended = false;
      this._owners = new Set();  // peer connections that send or play it
    }
    get enabled() { return this._enabled; }
    set enabled(v: any) {
      v = !!v;
      if (v === this._enabled) return;
      this._enabled = v;
      var self = this;
      this._owners.forEach(function (pc: any) { pc._audioEnabled(self); });
    }
    get readyState() { return this._ended ? 'ended' : 'live'; }
    stop() {
      if (this._ended) return;
      this._ended = true;
      this._enabled = false;
      var self = this;
      this._owners.forEach(function (pc: any) { pc._audioEnabled(self); });
    }
    clone() { var t = new VtAudioTrack(this.label, this._remote); t._enabled = this._enabled; return t; }
    getSettings() { return { deviceId: 'default', groupId: 'default', channelCount: 1, sampleRate: 48000 }; }
    getConstraints() { return {}; }
    getCapabilities() { return {}; }
    applyConstraints() { return Promise.resolve(); }
  }
  handlerAttributes(VtAudioTrack.prototype, ['ended', 'mute', 'unmute']);

  // A stream the page's media elements accept: a real MediaStream whose
  // track lists are the window's tracks.
  function audioStream(tracks: any) {
    var stream: any;
    try { stream = new MediaStream(); } catch (e) { stream = new EventTarget(); stream.id = uuid(); }
    var list = tracks.slice();
    Object.defineProperty(stream, 'getTracks', { value: function () { return list.slice(); }, configurable: true });
    Object.defineProperty(stream, 'getAudioTracks', { value: function () { return list.slice(); }, configurable: true });
    Object.defineProperty(stream, 'getVideoTracks', { value: function () { return []; }, configurable: true });
    Object.defineProperty(stream, 'getTrackById', { value: function (id: any) { return list.find(function (t: any) { return t.id === id; }) || null; }, configurable: true });
    Object.defineProperty(stream, 'addTrack', { value: function (t: any) { if (list.indexOf(t) < 0) list.push(t); }, configurable: true });
    Object.defineProperty(stream, 'removeTrack', { value: function (t: any) { var i = list.indexOf(t); if (i >= 0) list.splice(i, 1); }, configurable: true });
    Object.defineProperty(stream, 'active', { get: function () { return list.some(function (t: any) { return t.readyState === 'live'; }); }, configurable: true });
    Object.defineProperty(stream, 'clone', { value: function () { return audioStream(list.map(function (t: any) { return t.clone(); })); }, configurable: true });
    return stream;
  }

  class RTCRtpSender {
    declare _pc: any; declare track: any; declare transport: any; declare rtcpTransport: any; declare dtmf: any;
    constructor(pc: any, track: any) { this._pc = pc; this.track = track; this.transport = null; this.rtcpTransport = null; this.dtmf = null; }
    replaceTrack(track: any) {
      if (track && !(track instanceof VtAudioTrack)) return Promise.reject(domError('NotSupportedError', 'only the window\'s audio track can be sent'));
      var old = this.track;
      this.track = track || null;
      if (old) old._owners.delete(this._pc);
      if (track) { track._owners.add(this._pc); this._pc._audioEnabled(track); }
      else this._pc._queue(function (id: any) { return call('set_audio_enabled', { pc: id, enabled: false }); });
      return Promise.resolve();
    }
    getParameters() { return { encodings: [{ active: true }], codecs: [], headerExtensions: [], rtcp: {}, transactionId: '' }; }
    setParameters() { return Promise.resolve(); }
    getStats() { return Promise.resolve(new Map()); }
    static getCapabilities(kind: any) { return kind === 'audio' ? { codecs: [{ mimeType: 'audio/opus', clockRate: 48000, channels: 2 }], headerExtensions: [] } : null; }
  }
  class RTCRtpReceiver {
    declare track: any; declare transport: any; declare rtcpTransport: any;
    constructor(track: any) { this.track = track; this.transport = null; this.rtcpTransport = null; }
    getParameters() { return { codecs: [], headerExtensions: [], rtcp: {} }; }
    getContributingSources() { return []; }
    getSynchronizationSources() { return []; }
    getStats() { return Promise.resolve(new Map()); }
    static getCapabilities(kind: any) { return RTCRtpSender.getCapabilities(kind); }
  }
  class RTCRtpTransceiver {
    declare _pc: any; declare sender: any; declare receiver: any; declare direction: any; declare mid: any; declare _current: any; declare _stopped: any;
    constructor(pc: any, sender: any, receiver: any, direction: any) {
      this._pc = pc; this.sender = sender; this.receiver = receiver;
      this.direction = direction || 'sendrecv';
      this.mid = null;
      this._current = null;
      this._stopped = false;
    }
    get currentDirection() { return this._current; }
    get stopped() { return this._stopped; }
    stop() { this._stopped = true; this.direction = 'stopped'; this._current = 'stopped'; }
    setCodecPreferences() {}
  }

  // ---- data channels -------------------------------------------------------
  class RTCDataChannel extends EventTarget {
    declare _pc: any; declare _number: any; declare _state: any; declare _binaryType: any; declare _inFlight: any; declare _queued: any; declare _lowSent: any; declare _watching: any; declare label: any; declare ordered: any; declare maxRetransmits: any; declare maxPacketLifeTime: any; declare protocol: any; declare negotiated: any; declare id: any; declare bufferedAmountLowThreshold: any; declare _sends: any;
    constructor(pc: any, label: any, options: any, remoteNumber?: any) {
      super();
      options = options || {};
      this._pc = pc;
      this._number = remoteNumber == null ? null : remoteNumber;
      this._state = 'connecting';
      this._binaryType = 'blob';
      this._inFlight = 0;      // bytes on their way to the program
      this._watching = false;  // asking what the program still holds
      this._queued = 0;        // bytes the program still holds
      this._lowSent = true;
      this.label = String(label == null ? '' : label);
      this.ordered = options.ordered !== false;
      this.maxRetransmits = options.maxRetransmits == null ? null : options.maxRetransmits;
      this.maxPacketLifeTime = options.maxPacketLifeTime == null ? null : options.maxPacketLifeTime;
      this.protocol = options.protocol || '';
      this.negotiated = !!options.negotiated;
      this.id = options.id == null ? null : options.id;
      this.bufferedAmountLowThreshold = 0;
      this._sends = Promise.resolve();
    }
    get readyState() { return this._state; }
    get bufferedAmount() { return this._inFlight + this._queued; }
    get binaryType() { return this._binaryType; }
    set binaryType(v: any) {
      if (v !== 'blob' && v !== 'arraybuffer') throw domError('SyntaxError', 'binaryType must be "blob" or "arraybuffer"');
      this._binaryType = v;
    }
    get reliable() { return this.maxRetransmits == null && this.maxPacketLifeTime == null; }
    send(data: any) {
      if (this._state !== 'open') throw domError('InvalidStateError', 'the data channel is not open');
      var self = this;
      var payload;
      if (typeof data === 'string') payload = data;
      else if (data instanceof ArrayBuffer) payload = new Uint8Array(data.slice(0));
      else if (ArrayBuffer.isView(data)) payload = new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
      else if (data instanceof Blob) payload = data;
      else throw new TypeError('the data must be a text, an ArrayBuffer, a view of one or a Blob');
      var n = byteLength(data);
      this._inFlight += n;
      this._lowSent = false;
      var send = function (value: any) {
        return call('send', { pc: self._pc._id, channel: self._number, data: value }).then(function (queued: any) {
          if (typeof queued === 'number') self._queued = queued;
        }, function (e: any) {
          console.error('RTCDataChannel.send:', e);
          if (self._state === 'open') fire(self, 'error', { error: domError('OperationError', String(e)) });
        }).then(function () {
          self._inFlight -= n;
          self._checkLow();
          self._watchQueue();
        });
      };
      if (payload instanceof Blob) {
        // Kept in order behind the earlier sends, which wait for its bytes.
        var bytes = payload.arrayBuffer();
        this._sends = this._sends.then(function () { return bytes; }).then(function (b: any) { return send(new Uint8Array(b)); });
      } else {
        this._sends = send(payload);
      }
    }
    _checkLow() {
      if (this._lowSent || this.bufferedAmount > this.bufferedAmountLowThreshold) return;
      this._lowSent = true;
      fire(this, 'bufferedamountlow');
    }
    // What the program holds drains with no send to report it: once the
    // last send has answered, ask again until it is empty, so that
    // bufferedAmount falls (and bufferedamountlow fires) for a sender that
    // waits on it before sending more.
    _watchQueue() {
      if (this._watching || this._inFlight > 0 || this._queued === 0 || this._state !== 'open') return;
      var self = this;
      this._watching = true;
      setTimeout(function () {
        if (self._state !== 'open') { self._watching = false; return; }
        call('buffered_amount', { pc: self._pc._id, channel: self._number }).then(function (held: any) {
          if (typeof held === 'number' && self._inFlight === 0) self._queued = held;
        }, function () {}).then(function () {
          self._watching = false;
          self._checkLow();
          self._watchQueue();
        });
      }, 20);
    }
    close() {
      if (this._state === 'closing' || this._state === 'closed') return;
      var self = this;
      if (this._number == null || !this._pc._id) { this._closed(); return; }
      this._state = 'closing';
      this._sends.then(function () {
        return call('close_channel', { pc: self._pc._id, channel: self._number });
      }).catch(function () { self._closed(); });
    }
    _opened() {
      if (this._state !== 'connecting') return;
      this._state = 'open';
      fire(this, 'open');
    }
    _closed() {
      if (this._state === 'closed') return;
      this._state = 'closed';
      fire(this, 'closing');
      fire(this, 'close');
    }
    _message(data: any) {
      if (this._state === 'closed') return;
      if (typeof data !== 'string') {
        var u8 = data instanceof Uint8Array ? data : new Uint8Array(0);
        var buf = u8.byteOffset === 0 && u8.byteLength === u8.buffer.byteLength ? u8.buffer : u8.slice().buffer;
        data = this._binaryType === 'arraybuffer' ? buf : new Blob([buf as ArrayBuffer]);
      }
      var ev: any;
      try { ev = new MessageEvent('message', { data: data }); } catch (e) { ev = new Event('message'); ev.data = data; }
      this.dispatchEvent(ev);
    }
  }
  handlerAttributes(RTCDataChannel.prototype, ['open', 'close', 'closing', 'message', 'error', 'bufferedamountlow']);

  // ---- peer connections ----------------------------------------------------
  function iceState(connectionState: any) {
    return ({ new: 'new', connecting: 'checking', connected: 'connected', disconnected: 'disconnected',
      failed: 'failed', closed: 'closed' } as Record<string, string>)[connectionState] || 'new';
  }
  function plainServers(config: any) {
    var servers = (config && config.iceServers) || [];
    return servers.map(function (s: any) {
      var urls = s.urls !== undefined ? s.urls : s.url;
      var out: any = { urls: Array.isArray(urls) ? urls.map(String) : [String(urls)] };
      if (s.username != null) out.username = String(s.username);
      if (s.credential != null) out.credential = String(s.credential);
      return out;
    });
  }
  // The m-line index of a media id in a description.
  function mlineOf(sdp: any, mid: any) {
    var index = -1;
    var lines = String(sdp || '').split(/\r?\n/);
    for (var i = 0; i < lines.length; i++) {
      if (lines[i].indexOf('m=') === 0) index++;
      else if (index >= 0 && lines[i] === 'a=mid:' + mid) return index;
    }
    return -1;
  }
  // The media id of an m-line of a description.
  function midAt(sdp: any, mline: any) {
    var index = -1;
    var lines = String(sdp || '').split(/\r?\n/);
    for (var i = 0; i < lines.length; i++) {
      if (lines[i].indexOf('m=') === 0) index++;
      else if (index === mline && lines[i].indexOf('a=mid:') === 0) return lines[i].slice(6);
    }
    return null;
  }
  function sendsAudio(sdp: any) {
    // Whether the description's far side sends audio (an m=audio section
    // that is neither recvonly nor inactive).
    var sections = String(sdp || '').split(/\r?\nm=/).slice(1);
    return sections.some(function (s: any) {
      return s.indexOf('audio ') === 0 && !/\r?\na=(recvonly|inactive)/.test(s) && !/^audio 0 /.test(s);
    });
  }

  class RTCPeerConnection extends EventTarget {
    declare _config: any; declare _servers: any; declare _id: any; declare _ready: any; declare _chain: any; declare _channels: any; declare _unnumbered: any; declare _transceivers: any; declare _audioAsked: any; declare _remoteStream: any; declare _signaling: any; declare _connection: any; declare _ice: any; declare _gathering: any; declare _local: any; declare _localSetting: any; declare _remote: any; declare _isClosed: any; declare _closing: any;
    constructor(config: any) {
      super();
      this._config = Object.assign({ iceServers: [], iceTransportPolicy: 'all', bundlePolicy: 'max-bundle',
        rtcpMuxPolicy: 'require' }, config || {});
      this._servers = plainServers(config);
      this._id = 0;
      this._ready = null;         // the program's connection, once asked for
      this._chain = Promise.resolve();
      this._channels = new Map(); // the program's channel number -> RTCDataChannel
      this._unnumbered = [];      // channels made before the program's connection
      this._transceivers = [];
      this._audioAsked = false;
      this._remoteStream = null;
      this._signaling = 'stable';
      this._connection = 'new';
      this._ice = 'new';
      this._gathering = 'new';
      this._local = null;
      this._localSetting = null;
      this._remote = null;
      this._isClosed = false;
    }
    get signalingState() { return this._signaling; }
    get connectionState() { return this._connection; }
    get iceConnectionState() { return this._ice; }
    get iceGatheringState() { return this._gathering; }
    get localDescription() { return this._local; }
    get remoteDescription() { return this._remote; }
    get currentLocalDescription() { return this._signaling === 'stable' ? this._local : null; }
    get currentRemoteDescription() { return this._signaling === 'stable' ? this._remote : null; }
    get pendingLocalDescription() { return this._signaling === 'stable' ? null : this._local; }
    get pendingRemoteDescription() { return this._signaling === 'stable' ? null : this._remote; }
    get canTrickleIceCandidates() { return this._remote ? true : null; }
    getConfiguration() { return Object.assign({}, this._config); }
    setConfiguration(config: any) { this._config = Object.assign({}, this._config, config || {}); }

    // The program's connection: asked for once, with the channels made so far.
    _start() {
      var self = this;
      if (!this._ready) {
        this._ready = listen().then(function () {
          return call('create', { config: { iceServers: self._servers } });
        }).then(function (r: any) {
          self._id = r.pc;
          connections.set(r.pc, self);
          if (self._isClosed) { connections.delete(r.pc); call('close', { pc: r.pc }); throw domError('InvalidStateError', 'the connection is closed'); }
          var pending = early.get(r.pc) || [];
          early.delete(r.pc);
          var made = self._unnumbered.splice(0).map(function (ch: any) { return self._numberChannel(ch); });
          return Promise.all(made).then(function () {
            pending.forEach(function (ev: any) { self._event(ev); });
            return r.pc;
          });
        });
      }
      return this._ready;
    }
    _numberChannel(ch: any) {
      var self = this;
      var args: any = { pc: this._id, label: ch.label, ordered: ch.ordered };
      if (ch.maxRetransmits != null) args.maxRetransmits = ch.maxRetransmits;
      return call('create_data_channel', args).then(function (r: any) {
        ch._number = r.channel;
        self._channels.set(r.channel, ch);
      }, function (e: any) { console.error('createDataChannel:', e); ch._closed(); });
    }
    // Runs `fn(id)` after the calls queued before it.
    _queue(fn: any) {
      var self = this;
      if (this._isClosed) return Promise.reject(domError('InvalidStateError', 'the connection is closed'));
      var run = this._chain.then(function () { return self._start(); }).then(fn);
      this._chain = run.catch(function () {});
      return run.catch(function (e: any) { throw asError(e); });
    }
    _setSignaling(state: any) {
      if (this._signaling === state) return;
      this._signaling = state;
      fire(this, 'signalingstatechange');
    }
    _setGathering(state: any) {
      if (this._gathering === state) return;
      this._gathering = state;
      fire(this, 'icegatheringstatechange');
    }
    _event(ev: any) {
      if (this._isClosed) {
        var w = this._closing;
        if (w && ev.type === 'close') { w.left.delete(ev.channel); if (!w.left.size) w.done(); }
        return;
      }
      var ch = ev.channel != null ? this._channels.get(ev.channel) : null;
      switch (ev.type) {
        case 'icecandidate':
          if (ev.candidate) {
            var local = this._localSetting || this._local;
            var mid = local ? midAt(local.sdp, ev.candidate.sdpMLineIndex) : null;
            if (mid != null) ev.candidate.sdpMid = mid;
            this._setGathering('gathering');
            fire(this, 'icecandidate', { candidate: new RTCIceCandidate(ev.candidate), url: null });
          } else {
            this._setGathering('complete');
            fire(this, 'icecandidate', { candidate: null, url: null });
          }
          break;
        case 'connectionstatechange': {
          var ice = iceState(ev.state);
          if (ice !== this._ice) { this._ice = ice; fire(this, 'iceconnectionstatechange'); }
          if (ev.state !== this._connection) { this._connection = ev.state; fire(this, 'connectionstatechange'); }
          break;
        }
        case 'datachannel': {
          var remote = new RTCDataChannel(this, ev.label, {}, ev.channel);
          this._channels.set(ev.channel, remote);
          fire(this, 'datachannel', { channel: remote });
          break;
        }
        case 'open': if (ch) ch._opened(); break;
        case 'close': if (ch) { this._channels.delete(ev.channel); ch._closed(); } break;
        case 'message': if (ch) ch._message(ev.data); break;
      }
    }

    createDataChannel(label: any, options: any) {
      if (this._isClosed) throw domError('InvalidStateError', 'the connection is closed');
      var ch = new RTCDataChannel(this, label, options);
      if (this._id) this._queue(function () { return ch._pc._numberChannel(ch); });
      else if (this._ready) this._queue(function () { return ch._number == null ? ch._pc._numberChannel(ch) : null; });
      else this._unnumbered.push(ch);
      return ch;
    }
    createOffer(options?: any) {
      var self = this;
      if (options && options.offerToReceiveAudio && !this._transceivers.length) this.addTransceiver('audio', { direction: 'recvonly' });
      return this._queue(function (id: any) { return self._askAudio(id); }).then(function () {
        return self._queue(function (id: any) { return call('create_offer', { pc: id }); });
      }).then(function (d: any) { return new RTCSessionDescription(d); });
    }
    createAnswer() {
      var self = this;
      return this._queue(function (id: any) { return self._askAudio(id); }).then(function () {
        return self._queue(function (id: any) { return call('create_answer', { pc: id }); });
      }).then(function (d: any) { return new RTCSessionDescription(d); });
    }
    setLocalDescription(desc: any) {
      var self = this;
      var made = desc && desc.sdp ? Promise.resolve(desc)
        : (this._signaling === 'have-remote-offer' ? this.createAnswer() : this.createOffer());
      return made.then(function (d: any) {
        var plain = { type: d.type, sdp: d.sdp };
        self._localSetting = plain;  // its candidates may come before the answer
        return self._queue(function (id: any) { return call('set_local_description', { pc: id, description: plain }); }).then(function () {
          self._local = new RTCSessionDescription(plain);
          self._localSetting = null;
          self._setSignaling(plain.type === 'offer' ? 'have-local-offer' : 'stable');
          if (plain.type === 'answer') self._settled();
        });
      });
    }
    setRemoteDescription(desc: any) {
      var self = this;
      if (!desc || !desc.type) return Promise.reject(new TypeError('a description needs a type'));
      var plain = { type: desc.type, sdp: desc.sdp || '' };
      // The page's own audio joins before an offer is taken, so that the
      // answer sends it.
      return this._queue(function (id: any) { return self._askAudio(id); }).then(function () {
        return self._queue(function (id: any) { return call('set_remote_description', { pc: id, description: plain }); });
      }).then(function () {
        self._remote = new RTCSessionDescription(plain);
        self._setSignaling(plain.type === 'offer' ? 'have-remote-offer' : 'stable');
        if (sendsAudio(plain.sdp)) self._remoteAudio();
        if (plain.type === 'answer') self._settled();
      });
    }
    _settled() {
      this._transceivers.forEach(function (t: any, i: any) { if (!t._stopped) { t._current = t.direction; if (t.mid == null) t.mid = String(i); } });
    }
    addIceCandidate(candidate: any) {
      var self = this;
      if (!candidate || !candidate.candidate) {
        return this._queue(function (id: any) { return call('add_ice_candidate', { pc: id, candidate: null }); }).then(function () {});
      }
      var c: any = { candidate: String(candidate.candidate) };
      if (candidate.sdpMid != null) c.sdpMid = String(candidate.sdpMid);
      return this._queue(function (id: any) {
        var index = candidate.sdpMLineIndex;
        if (index == null && c.sdpMid != null && self._remote) index = mlineOf(self._remote.sdp, c.sdpMid);
        if (index == null || index < 0) throw domError('OperationError', 'the candidate names no media line of the remote description');
        c.sdpMLineIndex = Number(index);
        return call('add_ice_candidate', { pc: id, candidate: c });
      }).then(function () {});
    }

    // Audio: one track each way, the window's own capture and playback.
    _audioTransceiver() {
      return this._transceivers.find(function (t: any) { return !t._stopped && t.receiver.track.kind === 'audio'; });
    }
    addTransceiver(kind: any, init: any) {
      if (this._isClosed) throw domError('InvalidStateError', 'the connection is closed');
      var track = kind instanceof VtAudioTrack ? kind : null;
      if (!track && kind !== 'audio') throw domError('NotSupportedError', 'the window carries audio only');
      if (this._audioTransceiver()) throw domError('NotSupportedError', 'the window carries one audio track each way');
      var direction = (init && init.direction) || (track ? 'sendrecv' : 'sendrecv');
      var t = new RTCRtpTransceiver(this, new RTCRtpSender(this, track), new RTCRtpReceiver(new VtAudioTrack('Remote audio', true)), direction);
      if (track) track._owners.add(this);
      this._transceivers.push(t);
      (init && init.streams || []).forEach(function (s: any) { void s; });
      return t;
    }
    addTrack(track: any) {
      if (this._isClosed) throw domError('InvalidStateError', 'the connection is closed');
      if (!(track instanceof VtAudioTrack) || track._remote) throw domError('NotSupportedError', 'the window sends its own audio track only');
      var t = this._audioTransceiver();
      if (t && t.sender.track) throw domError('InvalidAccessError', 'the track is already sent');
      if (t) { t.sender.track = track; track._owners.add(this); if (t.direction === 'recvonly') t.direction = 'sendrecv'; return t.sender; }
      return this.addTransceiver(track, { direction: 'sendrecv' }).sender;
    }
    removeTrack(sender: any) {
      if (sender && sender.track) { sender.track._owners.delete(this); sender.track = null; }
      this._queue(function (id: any) { return call('set_audio_enabled', { pc: id, enabled: false }); }).catch(function () {});
    }
    _askAudio(id: any) {
      var t = this._audioTransceiver();
      if (!t || this._audioAsked) return null;
      this._audioAsked = true;
      var track = t.sender.track;
      var send = !!track && t.direction !== 'recvonly' && t.direction !== 'inactive';
      return call('add_audio', { pc: id, send: send, enabled: send && track._enabled && track.readyState === 'live' });
    }
    _audioEnabled(track: any) {
      var t = this._audioTransceiver();
      if (!t || t.sender.track !== track && t.receiver.track !== track) return;
      var on = track._enabled && track.readyState === 'live';
      var what = t.receiver.track === track ? 'set_playback_enabled' : 'set_audio_enabled';
      if (this._audioAsked) this._queue(function (id: any) { return call(what, { pc: id, enabled: on }); }).catch(function () {});
    }
    _remoteAudio() {
      var t = this._audioTransceiver();
      if (!t) {
        t = this.addTransceiver('audio', { direction: 'recvonly' });
      }
      if (this._remoteStream) return;
      this._remoteStream = audioStream([t.receiver.track]);
      t.receiver.track._owners.add(this);
      fire(this, 'track', { track: t.receiver.track, streams: [this._remoteStream], receiver: t.receiver, transceiver: t });
    }
    getTransceivers() { return this._transceivers.slice(); }
    getSenders() { return this._transceivers.map(function (t: any) { return t.sender; }); }
    getReceivers() { return this._transceivers.map(function (t: any) { return t.receiver; }); }
    getStats() { return Promise.resolve(new Map()); }
    restartIce() {}

    // Closes the open channels first, so that the far side hears the end at
    // once (its ICE checks would take long to notice), then the connection.
    _goodbye(id: any, states: any) {
      var self = this;
      var open: any[] = [];
      (states || new Map()).forEach(function (state: any, number: any) { if (state === 'open' || state === 'closing') open.push(number); });
      var finished = false;
      var done = function () {
        if (finished) return;
        finished = true;
        self._closing = null;
        connections.delete(id);
        call('close', { pc: id }).catch(function () {});
      };
      if (!open.length) return done();
      this._closing = { left: new Set(open), done: done };
      open.forEach(function (number: any) { call('close_channel', { pc: id, channel: number }).catch(function () {}); });
      setTimeout(done, 1000);
    }
    close() {
      if (this._isClosed) return;
      var self = this;
      var wasOpen = new Map();
      this._channels.forEach(function (ch: any, number: any) { wasOpen.set(number, ch._state); });
      this._channels.forEach(function (ch: any) { ch._state = 'closed'; });
      this._unnumbered.forEach(function (ch: any) { ch._state = 'closed'; });
      this._transceivers.forEach(function (t: any) {
        if (t.sender.track) t.sender.track._owners.delete(self);
        t.receiver.track._owners.delete(self);
        t.receiver.track._ended = true;
        t._stopped = true;
        t._current = 'stopped';
      });
      this._isClosed = true;
      this._signaling = 'closed';
      this._connection = 'closed';
      this._ice = 'closed';
      if (this._id) this._goodbye(this._id, wasOpen);
      // A connection still being made is closed when its number arrives.
    }
  }
  handlerAttributes(RTCPeerConnection.prototype, ['icecandidate', 'icecandidateerror', 'iceconnectionstatechange',
    'icegatheringstatechange', 'connectionstatechange', 'signalingstatechange', 'negotiationneeded', 'datachannel', 'track']);
  (RTCPeerConnection as any).generateCertificate = function () { return Promise.reject(domError('NotSupportedError', 'certificates are the window\'s own')); };

  (window as any).RTCPeerConnection = RTCPeerConnection;
  (window as any).RTCSessionDescription = RTCSessionDescription;
  (window as any).RTCIceCandidate = RTCIceCandidate;
  (window as any).RTCDataChannel = RTCDataChannel;
  (window as any).RTCRtpSender = RTCRtpSender;
  (window as any).RTCRtpReceiver = RTCRtpReceiver;
  (window as any).RTCRtpTransceiver = RTCRtpTransceiver;

  // getUserMedia for audio alone answers with the window's capture; anything
  // else goes to the web view's own (which refuses it).
  var devices = navigator.mediaDevices;
  if (devices) {
    var own = devices.getUserMedia ? devices.getUserMedia.bind(devices) : null;
    (devices as any).getUserMedia = function (constraints: any) {
      if (constraints && constraints.audio && !constraints.video) return Promise.resolve(audioStream([new VtAudioTrack('Microphone', false)]));
      if (own) return own(constraints);
      return Promise.reject(domError('NotSupportedError', 'no such media in the window'));
    };
  }
})();
