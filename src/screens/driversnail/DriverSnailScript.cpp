/*
 * Returns the JavaScript that draws a trail and its message dots on a canvas and asks the server
 * for new commands. The first createMap call adds the canvas and starts a poll every second, while
 * later calls only merge options. Each poll runs the command strings in the reply one by one, and
 * a failing command does not stop the next. Commands store their data in mapModel and then redraw
 * everything from it.
 */
#include "screens/driversnail/DriverSnailScript.h"

QByteArray DriverSnailScript()
{
    // The scale fits the larger of the two spans into 90% of the shorter side. On a 1000 by 500
    // canvas a span of 0.01 degrees gives 45000 pixels per degree, so the southernmost point lies
    // at y 475 and one 0.01 north of it at y 25. The span is at least 0.001, which avoids dividing
    // by zero for a single point. Orange route points are drawn smaller than the coloured ones.
    return QByteArrayLiteral(R"JS(
var mapModel = { options: null, route: [], dots: [], centre: null, polls: 0 };
var mapCanvas = null;
function mapSize() {
  var o = mapModel.options || {};
  var w = (o.width && String(o.width).indexOf('px') > 0) ? parseInt(o.width) : window.innerWidth;
  var h = (o.height && String(o.height).indexOf('px') > 0) ? parseInt(o.height) : window.innerHeight;
  return { w: Math.max(w, 50), h: Math.max(h, 50) };
}
function createMap(o) {
  var first = mapModel.options === null;
  mapModel.options = Object.assign(mapModel.options || {}, o);
  if (first) {
    mapCanvas = document.createElement('canvas');
    mapCanvas.id = 'mapcanvas';
    document.body.appendChild(mapCanvas);
    window.addEventListener('resize', render);
    setInterval(poll, 1000);
    poll();
  }
  render();
}
function drawRoute(points) { mapModel.route = points || []; render(); }
function plotDot(id, o) {
  mapModel.dots.push({ id: id, lat: o.lat, lon: o.lon, title: o.title, name: o.name, color: o.color });
  render();
}
function relocateMap(o) { mapModel.centre = o; render(); }
function poll() {
  var z = (mapModel.options && mapModel.options.zoom !== undefined) ? mapModel.options.zoom : 'null';
  var x = new XMLHttpRequest();
  x.open('GET', '/updates.php?lat=null&lon=null&zoom=' + z);
  x.onload = function () {
    mapModel.polls++;
    var text = x.responseText;
    if (!text) return;
    var C = null;
    try { eval(text.replace(/^var C = /, 'C = ')); } catch (e) { return; }
    if (!C) return;
    for (var i = 0; i < C.length; i++) { try { eval(C[i]); } catch (e) {} }
  };
  x.send();
}
function render() {
  if (!mapCanvas) return;
  var s = mapSize();
  mapCanvas.width = s.w; mapCanvas.height = s.h;
  var g = mapCanvas.getContext('2d');
  g.fillStyle = '#e8eef0'; g.fillRect(0, 0, s.w, s.h);
  var all = mapModel.route.concat(mapModel.dots);
  if (all.length === 0) return;
  var minLat = 1e9, maxLat = -1e9, minLon = 1e9, maxLon = -1e9;
  all.forEach(function (p) {
    minLat = Math.min(minLat, p.lat); maxLat = Math.max(maxLat, p.lat);
    minLon = Math.min(minLon, p.lon); maxLon = Math.max(maxLon, p.lon);
  });
  var span = Math.max(maxLat - minLat, maxLon - minLon, 0.001);
  var scale = Math.min(s.w, s.h) * 0.9 / span;
  function xy(p) { return [s.w * 0.05 + (p.lon - minLon) * scale, s.h * 0.95 - (p.lat - minLat) * scale]; }
  g.strokeStyle = '#3060c0'; g.lineWidth = 2; g.beginPath();
  mapModel.route.forEach(function (p, i) { var q = xy(p); if (i) g.lineTo(q[0], q[1]); else g.moveTo(q[0], q[1]); });
  g.stroke();
  mapModel.route.forEach(function (p) {
    var q = xy(p); g.fillStyle = p.colour || 'orange';
    g.beginPath(); g.arc(q[0], q[1], p.colour === 'orange' ? 3 : 6, 0, 2 * Math.PI); g.fill();
  });
  mapModel.dots.forEach(function (d) {
    var q = xy(d); g.fillStyle = d.color || 'red';
    g.beginPath(); g.arc(q[0], q[1], 7, 0, 2 * Math.PI); g.fill();
  });
}
)JS");
}
