-- LÖVE's side of bench_vertex_buffers: 2,000 meshes of 300 vertices (position x y z, texture
-- coordinate, colour; 24 bytes) drawn per frame, once with "stream" usage (each mesh's vertices
-- uploaded again every frame, from a byte block, as the batch copies ours) and once with "static"
-- usage (uploaded once). Best of 5 runs of 30 frames after a warm-up run. Each frame is drawn
-- into a canvas and one pixel of it read back: under the offscreen driver nothing else makes
-- llvmpipe finish LÖVE's frames (bench/draw found the same), as glFinish finishes ours. The
-- vertices are bench_vertex_buffers' own; `love DIR FILE` also writes the picture of one "stream"
-- frame to FILE, which bench_vertex_buffers compares with its own.
local kBuffers, kVertices, kFrames = 2000, 300, 30
local format = {{"VertexPosition", "float", 3}, {"VertexTexCoord", "float", 2}, {"VertexColor", "byte", 4}}

-- bench_vertex_buffers' generator (xorshift32 from 12345, unsigned results) and its vertices, so
-- that both sides draw the same picture.
local seed = 12345
local function rand()
  seed = bit.bxor(seed, bit.lshift(seed, 13)); seed = bit.bxor(seed, bit.rshift(seed, 17))
  seed = bit.bxor(seed, bit.lshift(seed, 5))
  return seed % 4294967296
end

local function vertices()
  local v = {}
  for t = 0, kVertices / 3 - 1 do
    local x, y = rand() % 636, rand() % 476
    local c = rand()
    local r, g, b = (c % 256) / 255, (math.floor(c / 256) % 256) / 255, (math.floor(c / 65536) % 256) / 255
    v[#v + 1] = {x, y, 0.5, 0, 0, r, g, b, 1}
    v[#v + 1] = {x + 4, y, 0.5, 1, 0, r, g, b, 1}
    v[#v + 1] = {x, y + 4, 0.5, 0, 1, r, g, b, 1}
  end
  return v
end

local function run(usage)
  local meshes, blocks = {}, {}
  for i = 1, kBuffers do
    meshes[i] = love.graphics.newMesh(format, vertices(), "triangles", usage)
    if usage == "stream" then
      -- The same vertices as a byte block, as a script's buffer holds them (colours included: the
      -- block once held white for every vertex, which drew another picture).
      local m = meshes[i]
      local data = love.data.newByteData(kVertices * 24)
      local p = require("ffi").cast("float*", data:getFFIPointer())
      for k = 1, kVertices do
        local x, y, z, u, v, r, g, b, a = m:getVertex(k)
        p[(k - 1) * 6], p[(k - 1) * 6 + 1], p[(k - 1) * 6 + 2], p[(k - 1) * 6 + 3], p[(k - 1) * 6 + 4] = x, y, z, u, v
        local bytes = require("ffi").cast("uint8_t*", p) + (k - 1) * 24 + 20
        bytes[0], bytes[1], bytes[2], bytes[3] = math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5),
          math.floor(b * 255 + 0.5), math.floor(a * 255 + 0.5)
      end
      blocks[i] = data
    end
  end
  local canvas = love.graphics.newCanvas(640, 480)
  local function frames()
    for f = 1, kFrames do
      love.graphics.setCanvas(canvas)
      love.graphics.clear(0, 0, 0, 1)
      for i = 1, kBuffers do
        if blocks[i] then meshes[i]:setVertices(blocks[i]) end
        love.graphics.draw(meshes[i])
      end
      love.graphics.setCanvas()
      canvas:newImageData(1, 1, 0, 0, 1, 1):release()
    end
  end
  frames()
  if usage == "stream" and arg[2] then
    -- The picture of one frame, for bench_vertex_buffers to compare with its own: RGBA rows, top first.
    local f = assert(io.open(arg[2], "wb"))
    f:write(canvas:newImageData():getString())
    f:close()
  end
  local best = 1e30
  for r = 1, 5 do
    local t0 = love.timer.getTime()
    frames()
    local s = love.timer.getTime() - t0
    if s < best then best = s end
  end
  io.write(string.format("  %s: %.2f ms per frame, %.1f M vertices/s\n", usage,
    1000 * best / kFrames, kBuffers * kVertices * kFrames / best / 1e6))
  io.flush()
end

function love.run()
  return function()
    io.write("  renderer: " .. select(2, love.graphics.getRendererInfo()) .. " / " .. select(4, love.graphics.getRendererInfo()) .. "\n")
    run("stream")
    run("static")
    return 0
  end
end
