// The console's own map script, served by the local map page server when no
// map script host is configured. It draws the commands the console queues on
// a plain Web-Mercator canvas (no map tiles: light ground, graticule, scale
// bar), polls "/updates.php" with the view, reports marker clicks, and keeps
// what it drew in window.mapModel. Labels are canvas text, never HTML; a
// marker's label goes where it covers no other marker nor label (see
// placeLabels), and pointing at a marker shows its label whatever it covers.
// Every request it sends carries the page's key ("pagekey" of the page's own
// address): the server answers nothing without it.
(function () {
  'use strict';
  var model = {
    created: false, options: {}, control: 'normal', traffic: false,
    view: { lat: 0, lon: 0, zoom: 4 },
    drivers: {}, dots: {}, icons: [], routes: [], trail: [], fences: {}, notes: [],
    // As last drawn: the markers' boxes and their labels' places (shown
    // false: no free place), in screen pixels; the marker pointed at.
    boxes: [], labels: [], hover: '',
    errors: 0, lastError: '', polls: 0, commands: 0,
    clickDot: function (id) { report('/click?dot=' + encodeURIComponent(id)); },
    clickDriver: function (id) { report('/click?driver=' + encodeURIComponent(id)); }
  };
  window.mapModel = model;
  var canvas = null, ctx = null, pollTimer = null, polling = false, batching = false;

  function num(v, d) { var n = Number(v); return isFinite(n) ? n : d; }
  var pageKey = new URLSearchParams(window.location.search).get('pagekey') || '';
  function keyed(path) { return path + (path.indexOf('?') < 0 ? '?' : '&') + 'pagekey=' + encodeURIComponent(pageKey); }
  function report(path) { try { fetch(keyed(path), { cache: 'no-store' }); } catch (e) { } }
  function note(text) { model.notes.push(text); draw(); }

  // ---- projection ----
  function worldSize() { return 256 * Math.pow(2, model.view.zoom); }
  function project(lat, lon) {
    var s = worldSize(), sin = Math.sin(Math.max(-85, Math.min(85, lat)) * Math.PI / 180);
    return { x: (lon + 180) / 360 * s, y: (0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI)) * s };
  }
  function unproject(x, y) {
    var s = worldSize(), n = Math.PI - 2 * Math.PI * y / s;
    return { lat: 180 / Math.PI * Math.atan(Math.sinh(n)), lon: x / s * 360 - 180 };
  }
  function toScreen(lat, lon) {
    var c = project(model.view.lat, model.view.lon), p = project(lat, lon);
    return { x: p.x - c.x + canvas.width / 2, y: p.y - c.y + canvas.height / 2 };
  }
  function fromScreen(x, y) {
    var c = project(model.view.lat, model.view.lon);
    return unproject(c.x + x - canvas.width / 2, c.y + y - canvas.height / 2);
  }

  // ---- drawing ----
  function label(text, x, y, colour) {
    if (!text) return;
    ctx.font = '11px sans-serif';
    ctx.fillStyle = colour || '#000';
    ctx.fillText(String(text), x, y);
  }
  // ---- marker labels ----
  // Each label is placed in turn (drivers first, the highlighted one before
  // the others, then named dots, then icons) at the first of its places
  // that lies inside the map and covers no marker and no label placed
  // before it: beside its marker (right, left, above, below, the corners),
  // else stacked further up or down beside it, joined to it by a line. A
  // label with no such place is left out until the map has room for it
  // (zoomed in, or the markers move apart).
  var LabelFont = '11px sans-serif', LabelHeight = 14, LabelGap = 3;
  function overlaps(a, b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }
  function labelPlaces(box, w, h) {
    var g = LabelGap, cy = box.y + box.h / 2, cx = box.x + box.w / 2;
    var right = box.x + box.w + g, left = box.x - g - w, mid = cy - h / 2;
    var out = [[right, mid], [left, mid], [cx - w / 2, box.y - g - h], [cx - w / 2, box.y + box.h + g],
               [right, box.y - h], [right, box.y + box.h], [left, box.y - h], [left, box.y + box.h]];
    for (var k = 1; k <= 6; k++) {
      var up = box.y - g - h - k * (h + 1), down = box.y + box.h + g + k * (h + 1);
      out.push([right + 6, up], [right + 6, down], [left - 6, up], [left - 6, down]);
    }
    return out.map(function (p, i) { return { x: Math.round(p[0]), y: Math.round(p[1]), w: w, h: h, far: i >= 8 }; });
  }
  function placeLabels(items, w, h) {
    var placed = [], boxes = items.map(function (it) { return it.box; });
    items.forEach(function (it) {
      if (!it.text) return;
      ctx.font = LabelFont;
      var tw = Math.ceil(ctx.measureText(it.text).width) + 4, spot = null;
      var inside = it.box.x + it.box.w > 0 && it.box.x < w && it.box.y + it.box.h > 0 && it.box.y < h;
      if (inside) {
        var places = labelPlaces(it.box, tw, LabelHeight);
        for (var i = 0; i < places.length && !spot; i++) {
          var p = places[i];
          if (p.x < 0 || p.y < 0 || p.x + p.w > w || p.y + p.h > h) continue;
          var free = !boxes.some(function (b) { return overlaps(p, b); }) &&
                     !placed.some(function (l) { return l.shown && overlaps(p, l); });
          if (free) spot = p;
        }
      }
      var l = { kind: it.kind, id: it.id, text: it.text, shown: !!spot, leader: false,
                x: spot ? spot.x : 0, y: spot ? spot.y : 0, w: tw, h: LabelHeight, box: it.box };
      if (spot) l.leader = spot.far;
      placed.push(l);
    });
    return placed;
  }
  function drawLabel(l, boxed) {
    ctx.font = LabelFont;
    if (l.leader) {
      var b = l.box, ty = l.y + l.h / 2, tx = l.x > b.x ? l.x : l.x + l.w;
      ctx.strokeStyle = '#555'; ctx.lineWidth = 1; ctx.beginPath();
      ctx.moveTo(tx > b.x ? b.x + b.w : b.x, b.y + b.h / 2); ctx.lineTo(tx, ty); ctx.stroke();
    }
    if (boxed) {
      ctx.fillStyle = '#ffffe8'; ctx.fillRect(l.x, l.y, l.w, l.h);
      ctx.strokeStyle = '#333'; ctx.lineWidth = 1; ctx.strokeRect(l.x + 0.5, l.y + 0.5, l.w - 1, l.h - 1);
    } else {
      ctx.lineWidth = 3; ctx.strokeStyle = 'rgba(255,255,255,0.85)'; ctx.lineJoin = 'round';
      ctx.strokeText(l.text, l.x + 2, l.y + l.h - 3);
    }
    ctx.fillStyle = '#000'; ctx.fillText(l.text, l.x + 2, l.y + l.h - 3);
  }
  // The labelled markers as drawn now, in the order their labels are placed.
  function labelledMarkers() {
    var size = model.options.imageWidth || 28, items = [];
    var ids = Object.keys(model.drivers).sort(function (a, b) {
      var ra = model.drivers[a].center ? 0 : 1, rb = model.drivers[b].center ? 0 : 1;
      return ra - rb || (a < b ? -1 : a > b ? 1 : 0);
    });
    ids.forEach(function (id) {
      var d = model.drivers[id], s = toScreen(d.lat, d.lon);
      items.push({ kind: 'driver', id: id, text: d.name ? String(d.name) : '',
                   box: { x: s.x - size / 2, y: s.y - size / 2, w: size, h: size * 0.7 } });
    });
    Object.keys(model.dots).sort().forEach(function (id) {
      var d = model.dots[id], s = toScreen(d.lat, d.lon);
      items.push({ kind: 'dot', id: id, text: d.name && String(d.name).trim() ? String(d.name) : '',
                   box: { x: s.x - 7, y: s.y - 7, w: 14, h: 14 } });
    });
    model.icons.forEach(function (i, n) {
      var s = toScreen(i.lat, i.lon);
      items.push({ kind: 'icon', id: String(n), text: i.name ? String(i.name) : '',
                   box: { x: s.x - 6, y: s.y - 6, w: 12, h: 12 } });
    });
    return items;
  }
  function markerAt(x, y) {
    for (var i = model.boxes.length - 1; i >= 0; i--) {
      var b = model.boxes[i];
      if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) return b.kind + ':' + b.id;
    }
    return '';
  }

  function draw() {
    if (!ctx || batching) return;
    var w = canvas.width, h = canvas.height;
    ctx.fillStyle = '#f2efe9'; ctx.fillRect(0, 0, w, h);
    // graticule
    var step = [30, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001][Math.max(0, Math.min(13, model.view.zoom - 2))];
    var tl = fromScreen(0, 0), br = fromScreen(w, h);
    ctx.strokeStyle = '#d8d3c8'; ctx.lineWidth = 1; ctx.beginPath();
    for (var lo = Math.floor(tl.lon / step) * step; lo <= br.lon; lo += step) { var a = toScreen(0, lo); ctx.moveTo(a.x, 0); ctx.lineTo(a.x, h); }
    for (var la = Math.floor(br.lat / step) * step; la <= tl.lat; la += step) { var b = toScreen(la, 0); ctx.moveTo(0, b.y); ctx.lineTo(w, b.y); }
    ctx.stroke();
    // routes
    model.routes.forEach(function (r) {
      ctx.strokeStyle = r.color || '#3060ff'; ctx.lineWidth = 3; ctx.beginPath();
      r.points.forEach(function (p, i) { var s = toScreen(p[0], p[1]); if (i) ctx.lineTo(s.x, s.y); else ctx.moveTo(s.x, s.y); });
      ctx.stroke();
      (r.stops || []).forEach(function (p) {
        var q = toScreen(p.lat, p.lon);
        ctx.fillStyle = p.background || p.colour || 'blue'; ctx.beginPath(); ctx.arc(q.x, q.y, 8, 0, 2 * Math.PI); ctx.fill();
        ctx.font = 'bold 10px sans-serif'; ctx.fillStyle = '#fff'; ctx.fillText(p.number, q.x - 3 * p.number.length, q.y + 4);
      });
    });
    // a driver's trail: the line, then its points (coloured ones larger)
    if (model.trail.length) {
      ctx.strokeStyle = '#3060c0'; ctx.lineWidth = 2; ctx.beginPath();
      model.trail.forEach(function (p, i) { var s = toScreen(p.lat, p.lon); if (i) ctx.lineTo(s.x, s.y); else ctx.moveTo(s.x, s.y); });
      ctx.stroke();
      model.trail.forEach(function (p) {
        var s = toScreen(p.lat, p.lon), plain = !p.colour || p.colour === 'orange';
        ctx.fillStyle = p.colour || 'orange'; ctx.beginPath(); ctx.arc(s.x, s.y, plain ? 3 : 6, 0, 2 * Math.PI); ctx.fill();
      });
    }
    Object.keys(model.fences).forEach(function (k) {
      var f = model.fences[k], s = toScreen(f.lat, f.lon), m = Math.cos(f.lat * Math.PI / 180) * 40075016.7 / worldSize();
      ctx.strokeStyle = '#a040a0'; ctx.beginPath(); ctx.arc(s.x, s.y, Math.max(3, f.radius / m), 0, 2 * Math.PI); ctx.stroke();
    });
    model.icons.forEach(function (i) {
      var s = toScreen(i.lat, i.lon);
      ctx.fillStyle = '#8a5a2b'; ctx.fillRect(s.x - 6, s.y - 6, 12, 12);
    });
    Object.keys(model.dots).forEach(function (id) {
      var d = model.dots[id], s = toScreen(d.lat, d.lon);
      ctx.fillStyle = d.color || 'blue'; ctx.strokeStyle = '#333'; ctx.lineWidth = 1; ctx.beginPath(); ctx.arc(s.x, s.y, 6, 0, 2 * Math.PI); ctx.fill(); ctx.stroke();
    });
    var size = model.options.imageWidth || 28;
    Object.keys(model.drivers).forEach(function (id) {
      var d = model.drivers[id], s = toScreen(d.lat, d.lon);
      ctx.fillStyle = d.color || 'blue'; ctx.fillRect(s.x - size / 2, s.y - size / 2, size, size * 0.7);
      ctx.strokeStyle = '#222'; ctx.lineWidth = 1; ctx.strokeRect(s.x - size / 2, s.y - size / 2, size, size * 0.7);
      ctx.font = 'bold 11px sans-serif'; ctx.fillStyle = d.fontcolor || '#fff'; ctx.fillText(id, s.x - size / 2 + 2, s.y);
    });
    // The labels over the markers; the one pointed at on top of all, boxed.
    var items = labelledMarkers();
    model.boxes = items.map(function (it) { return { kind: it.kind, id: it.id, x: it.box.x, y: it.box.y, w: it.box.w, h: it.box.h }; });
    model.labels = placeLabels(items, w, h);
    model.labels.forEach(function (l) { if (l.shown) drawLabel(l, false); });
    model.labels.forEach(function (l) {
      if (model.hover !== l.kind + ':' + l.id) return;
      var at = l.shown ? l : labelPlaces(l.box, l.w, l.h).filter(function (p) {
        return p.x >= 0 && p.y >= 0 && p.x + p.w <= w && p.y + p.h <= h;
      })[0] || { x: Math.max(0, Math.min(w - l.w, l.box.x + l.box.w + LabelGap)), y: Math.max(0, l.box.y) };
      drawLabel({ text: l.text, x: at.x, y: at.y, w: l.w, h: l.h, box: l.box, leader: false }, true);
    });
    // scale bar: 100 px at the centre's latitude
    var mpp = Math.cos(model.view.lat * Math.PI / 180) * 40075016.7 / worldSize(), metres = mpp * 100;
    var text = metres >= 1000 ? (metres / 1000).toFixed(1) + ' km' : Math.round(metres) + ' m';
    ctx.strokeStyle = '#000'; ctx.beginPath(); ctx.moveTo(10, h - 12); ctx.lineTo(110, h - 12); ctx.stroke();
    label(text, 10, h - 16);
    label('Offline map: positions only', w - 170, h - 8, '#777');
    model.notes.slice(-3).forEach(function (n, i) { label(n, 50, 20 + 14 * i, '#800000'); });
  }

  // ---- the command vocabulary ----
  window.createMap = function (o) {
    o = o || {};
    if (model.created) { if (o.control) model.control = o.control; draw(); return; }
    model.created = true; model.options = o; model.control = o.control || 'normal';
    model.view = { lat: num(o.lat, 0), lon: num(o.lon, 0), zoom: Math.round(num(o.zoom, 4)) };
    canvas = document.createElement('canvas'); canvas.id = 'mapcanvas';
    canvas.style.position = 'fixed'; canvas.style.left = '0'; canvas.style.top = '0';
    document.body.appendChild(canvas); ctx = canvas.getContext('2d');
    var zoomIn = document.createElement('button'), zoomOut = document.createElement('button');
    zoomIn.textContent = '+'; zoomOut.textContent = '-';
    [zoomIn, zoomOut].forEach(function (b, i) { b.style.position = 'fixed'; b.style.left = '8px'; b.style.top = (8 + 26 * i) + 'px'; b.style.width = '24px'; document.body.appendChild(b); });
    zoomIn.onclick = function () { setZoom(model.view.zoom + 1); };
    zoomOut.onclick = function () { setZoom(model.view.zoom - 1); };
    // A view fitted to the markers fits them again as the page takes its
    // size, until the despatcher moves or zooms the map.
    function resize() {
      canvas.width = window.innerWidth; canvas.height = window.innerHeight;
      if (model.fitting) fitDots();
      draw();
    }
    window.addEventListener('resize', resize); resize();
    var drag = null, moved = false;
    var fenceDrag = null;
    canvas.addEventListener('mousedown', function (e) {
      fenceDrag = fenceAt(e.clientX, e.clientY);
      if (fenceDrag) return;
      drag = { x: e.clientX, y: e.clientY, c: project(model.view.lat, model.view.lon) }; moved = false;
    });
    window.addEventListener('mousemove', function (e) {
      var over = drag ? '' : markerAt(e.clientX, e.clientY);
      if (over !== model.hover) { model.hover = over; draw(); }
      if (fenceDrag) { var f = model.fences[fenceDrag], p0 = fromScreen(e.clientX, e.clientY); f.lat = p0.lat; f.lon = p0.lon; f.moved = true; draw(); return; }
      if (!drag) return;
      if (Math.abs(e.clientX - drag.x) + Math.abs(e.clientY - drag.y) > 3) { moved = true; model.fitting = false; }
      var p = unproject(drag.c.x - (e.clientX - drag.x), drag.c.y - (e.clientY - drag.y));
      model.view.lat = p.lat; model.view.lon = p.lon; draw();
    });
    window.addEventListener('mouseup', function (e) {
      if (fenceDrag) { var f = model.fences[fenceDrag]; if (f.moved) model.moveFence(fenceDrag, f.lat, f.lon, f.radius); f.moved = false; fenceDrag = null; return; }
      if (drag && !moved) hit(e.clientX, e.clientY); drag = null;
    });
    canvas.addEventListener('wheel', function (e) { e.preventDefault(); setZoom(model.view.zoom + (e.deltaY < 0 ? 1 : -1)); });
    poll();
  };
  function fenceAt(x, y) {
    for (var id in model.fences) { var f = model.fences[id], s = toScreen(f.lat, f.lon); if (f.resizable && Math.abs(s.x - x) <= 8 && Math.abs(s.y - y) <= 8) return id; }
    return null;
  }
  function setZoom(z) { model.fitting = false; model.view.zoom = Math.max(1, Math.min(20, z)); draw(); }
  function hit(x, y) {
    var size = model.options.imageWidth || 28, id;
    for (id in model.drivers) { var d = model.drivers[id], s = toScreen(d.lat, d.lon); if (Math.abs(s.x - x) <= size / 2 && Math.abs(s.y - y) <= size / 2) { model.clickDriver(id); return; } }
    for (id in model.dots) { var t = model.dots[id], q = toScreen(t.lat, t.lon); if (Math.abs(q.x - x) <= 7 && Math.abs(q.y - y) <= 7) { model.clickDot(id); return; } }
  }
  function marker(o) {
    var m = {}; for (var k in o) m[k] = o[k];
    m.lat = num(o.lat, 0); m.lon = num(o.lon, 0); return m;
  }
  window.plotDot = function (id, o) { model.dots[String(id)] = marker(o || {}); draw(); };
  window.unplotDot = function (id) { delete model.dots[String(id)]; draw(); };
  window.plotDriver = function (id, o) {
    var m = marker(o || {}); model.drivers[String(id)] = m;
    if (o && o.center) { model.view.lat = m.lat; model.view.lon = m.lon; }
    draw();
  };
  window.unplotDriver = function (id) { delete model.drivers[String(id)]; draw(); };
  window.addIcon = function (o) { model.icons.push(marker(o || {})); draw(); };
  window.relocateMap = function (o) {
    model.fitting = false;
    model.view = { lat: num(o.lat, model.view.lat), lon: num(o.lon, model.view.lon), zoom: Math.round(num(o.zoom, model.view.zoom)) };
    draw();
  };
  window.findLocation = function (o) { note('Finding "' + (o && o.where || '') + '" needs the map service.'); };
  window.deleteStreet = function () { };
  window.setTraffic = function (on) { model.traffic = !!on; if (on) note('Traffic needs the map service.'); };
  window.setSpeedUnits = function (u) { model.options.speedunits = u; };
  // Routes: a list of points, an encoded polyline (customgeometry) or a path
  // of "lat,lon" pairs (custompath).
  function decodePolyline(text) {
    var pts = [], i = 0, lat = 0, lon = 0;
    while (i < text.length) {
      var r = [0, 0];
      for (var k = 0; k < 2; k++) {
        var shift = 0, result = 0, b;
        do { b = text.charCodeAt(i++) - 63; result |= (b & 0x1f) << shift; shift += 5; } while (b >= 0x20 && i < text.length);
        r[k] = (result & 1) ? ~(result >> 1) : (result >> 1);
      }
      lat += r[0]; lon += r[1]; pts.push([lat / 1e5, lon / 1e5]);
    }
    return pts;
  }
  // A route's elements (createRoute's second argument): numbered stops, each
  // joined to the one before along its customgeometry (an encoded polyline)
  // or custompath (a list of {lat, lon}), else straight. Empty slots are
  // skipped.
  function routeOf(elements) {
    var pts = [], stops = [];
    elements.forEach(function (e) {
      if (!e) return;
      var at = [num(e.lat, 0), num(e.lon, 0)];
      stops.push({ lat: at[0], lon: at[1], number: String(e.number || ''), colour: e.colour, background: e.numberbackground });
      if (e.customgeometry) pts = pts.concat(decodePolyline(String(e.customgeometry)));
      else if (e.custompath && e.custompath.map) pts = pts.concat(e.custompath.map(function (p) { return [num(p.lat, 0), num(p.lon, 0)]; }));
      pts.push(at);
    });
    return { points: pts, stops: stops };
  }
  window.createRoute = function (o, elements) {
    o = o || {}; var pts = [], stops = [];
    if (elements && elements.forEach) { var r = routeOf(elements); pts = r.points; stops = r.stops; }
    else if (o.customgeometry) pts = decodePolyline(String(o.customgeometry));
    else if (o.custompath) pts = String(o.custompath).split(/[;|]/).map(function (p) { var a = p.split(','); return [num(a[0], 0), num(a[1], 0)]; });
    else if (o.points) pts = o.points.map(function (p) { return [num(p.lat, 0), num(p.lon, 0)]; });
    // A page still at its opening view moves to the route's first stop.
    if (stops.length && !model.routeShown && model.view.lat === 0 && model.view.lon === 0) {
      model.view.lat = stops[0].lat; model.view.lon = stops[0].lon;
    }
    if (stops.length) model.routeShown = true;
    var name = o.name ? String(o.name) : '';
    if (name) model.routes = model.routes.filter(function (x) { return x.name !== name; });
    model.routes.push({ name: name, color: o.colour || o.color, points: pts, stops: stops }); draw();
  };
  // A list of points is a driver's trail ({lat, lon, speed, heading, time,
  // colour} each): it replaces the last one and the view fits it.
  window.drawRoute = function (o) {
    if (!Array.isArray(o)) { window.createRoute(o); return; }
    model.trail = o.map(marker);
    fitView(model.trail);
    draw();
  };
  function fitDots() { fitView(Object.keys(model.dots).map(function (id) { return model.dots[id]; })); }
  function fitView(points) {
    if (!points.length || !canvas) return;
    var minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    points.forEach(function (p) {
      if (p.lat === 0 && p.lon === 0) return;
      minLat = Math.min(minLat, p.lat); maxLat = Math.max(maxLat, p.lat);
      minLon = Math.min(minLon, p.lon); maxLon = Math.max(maxLon, p.lon);
    });
    if (minLat > maxLat) return;
    model.view.lat = (minLat + maxLat) / 2; model.view.lon = (minLon + maxLon) / 2;
    for (var z = 18; z > 1; z--) {
      model.view.zoom = z;
      var a = toScreen(maxLat, minLon), b = toScreen(minLat, maxLon);
      if (b.x - a.x <= canvas.width * 0.9 && b.y - a.y <= canvas.height * 0.9) break;
    }
  }
  window.clearRoute = function (name) {
    model.routes = name ? model.routes.filter(function (x) { return x.name !== String(name); }) : [];
    draw();
  };
  window.plotFence = function (id, o) { model.fences[String(id)] = marker(o || {}); model.fences[String(id)].radius = num(o && o.radius, 100); draw(); };
  window.unplotFence = function (id) { delete model.fences[String(id)]; draw(); };
  model.moveFence = function (id, lat, lon, radius) {
    var f = model.fences[id]; if (!f) return;
    f.lat = lat; f.lon = lon; f.radius = radius; draw();
    report('/updateFence?id=' + encodeURIComponent(id) + '&lon=' + lon.toFixed(6) + '&lat=' + lat.toFixed(6) + '&radius=' + Number(radius).toFixed(1));
  };

  // ---- the poll ----
  // A batch is drawn once, after its last command.
  function run(commands) {
    batching = true;
    try {
      commands.forEach(function (c) {
        model.commands++;
        try { (new Function(c))(); } catch (e) { model.errors++; model.lastError = String(e); }
      });
    } finally { batching = false; }
    // A page opened to locate its markers with no place of its own (the
    // workstation keeps no view yet: 0, 0 is the open sea) fits its view to
    // its dots as they come, batch after batch, until the despatcher moves
    // or zooms the map.
    if (model.options.locate && !model.located && model.view.lat === 0 && model.view.lon === 0
        && Object.keys(model.dots).length) {
      model.located = true; model.fitting = true;
    }
    if (model.fitting) fitDots();
    if (commands.length) draw();
  }
  function poll() {
    if (polling) return;
    polling = true;
    var v = model.view;
    fetch(keyed('/updates.php?lat=' + v.lat.toFixed(6) + '&lon=' + v.lon.toFixed(6) + '&zoom=' + v.zoom), { cache: 'no-store' })
      .then(function (r) { return r.text(); })
      .then(function (text) {
        var C = [];
        // An empty reply: nothing to run.
        if (/\S/.test(text))
          try { C = (new Function(text + '\nreturn C;'))() || []; } catch (e) { model.errors++; model.lastError = String(e); }
        model.polls++;
        run(C);
        polling = false;
        schedule(C.length >= 10 ? 0 : 1000);
      })
      .catch(function () { polling = false; schedule(1000); });
  }
  function schedule(ms) { clearTimeout(pollTimer); pollTimer = setTimeout(poll, ms); }
})();
