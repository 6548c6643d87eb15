-- LÖVE's side of the drawing benchmarks: the same quads, sizes, textures and blending as ours,
-- drawn every frame into a 640 x 480 canvas cleared to opaque black, with one pixel read back
-- per frame (under the offscreen driver nothing else makes llvmpipe finish LÖVE's frames). CPU
-- time of the whole process (os.clock: every thread's, llvmpipe's included), best of RUNS runs of
-- FRAMES frames after a warm-up run; then the probed pixels of the last frame.
--
--   love DIR quads FRAMES RUNS PROBES ANGLE
--     10,000 quads of a 16 x 16 texture (texel (x, y) is 128 + 8x, 64 + 8y, 64, 255) at
--     ((i % 100) * 6.4, (i // 100) * 4.8),
--     origin (8, 8), turned by ANGLE radians (counter-clockwise on screen), linear sampling,
--     alpha blending, through one SpriteBatch refilled every frame.
--   love DIR sprites FRAMES RUNS PROBES
--     10,000 sprites of the same texture at ((i % 100) * 6.4 (+ 2,000 for odd i), (i // 100) * 4.8),
--     origin (8, 8): half of them outside the canvas (LÖVE draws them all; the clipper drops them).
--   love DIR list FRAMES RUNS PROBES FILE
--     the sprites FILE lists (see ReadList), through SpriteBatches refilled every frame, one for each
--     run of sprites sharing a texture and a blend mode, drawn in the file's order.
--
-- PROBES is "x:y,x:y,...". Output: "cpu_ms_per_frame MS" and "pixels R,G,B,A R,G,B,A ..." (bytes).
local scene, frameCount, runCount, probeText = arg[2], tonumber(arg[3]), tonumber(arg[4]), arg[5]

local function Probes()
  local probes = {}
  for x, y in probeText:gmatch("(%d+):(%d+)") do probes[#probes + 1] = {tonumber(x), tonumber(y)} end
  return probes
end

-- A texture from a raw file: "W H" on the first line, then W * H * 4 bytes of RGBA rows, top
-- first; linear sampling, as the player's default.
local function ReadTexture(path)
  local f = assert(io.open(path, "rb"))
  local w, h = f:read("*n", "*n")
  f:read("*l")
  local bytes = f:read(w * h * 4)
  f:close()
  local image = love.graphics.newImage(love.image.newImageData(w, h, "rgba8", bytes))
  image:setFilter("linear", "linear")
  return image, w, h
end

local function Gradient()
  local pixels = love.image.newImageData(16, 16)
  pixels:mapPixel(function(x, y) return (128 + x * 8) / 255, (64 + y * 8) / 255, 64 / 255, 1 end)
  local image = love.graphics.newImage(pixels)
  image:setFilter("linear", "linear")
  return image
end

local function QuadsScene(angle)
  local batch = love.graphics.newSpriteBatch(Gradient(), 10000, "stream")
  return function()
    batch:clear()
    for i = 0, 9999 do batch:add((i % 100) * 6.4, math.floor(i / 100) * 4.8, -angle, 1, 1, 8, 8) end
    love.graphics.draw(batch)
  end
end

local function SpritesScene()
  local batch = love.graphics.newSpriteBatch(Gradient(), 10000, "stream")
  return function()
    batch:clear()
    for i = 0, 9999 do batch:add((i % 100) * 6.4 + (i % 2) * 2000, math.floor(i / 100) * 4.8, 0, 1, 1, 8, 8) end
    love.graphics.draw(batch)
  end
end

-- The list file: "textures N" and N texture file names (lines), then "sprites M" and M lines of
-- "texture blend x y angle sx sy ox oy qx qy qw qh r g b a": texture an index from 0, blend 0 for
-- alpha and 1 for additive, angle in radians counter-clockwise on screen, the region (qx, qy, qw,
-- qh) in texels, the colour in bytes.
local function ReadList(path)
  local lines = io.lines(path)
  local textures, sizes = {}, {}
  local n = tonumber(lines():match("textures (%d+)"))
  for t = 0, n - 1 do
    local image, w, h = ReadTexture(lines())
    textures[t], sizes[t] = image, {w, h}
  end
  local m = tonumber(lines():match("sprites (%d+)"))
  local runs, run = {}, nil
  for i = 1, m do
    local v = {}
    for field in lines():gmatch("%S+") do v[#v + 1] = tonumber(field) end
    local t, blend = v[1], v[2]
    if not run or run.texture ~= t or run.blend ~= blend then
      run = {texture = t, blend = blend, sprites = {}}
      runs[#runs + 1] = run
    end
    local size = sizes[t]
    run.sprites[#run.sprites + 1] = {v[3], v[4], -v[5], v[6], v[7], v[8], v[9],
      love.graphics.newQuad(v[10], v[11], v[12], v[13], size[1], size[2]), v[14] / 255, v[15] / 255, v[16] / 255, v[17] / 255}
  end
  for _, r in ipairs(runs) do r.batch = love.graphics.newSpriteBatch(textures[r.texture], #r.sprites, "stream") end
  return runs
end

local function ListScene(path)
  local runs = ReadList(path)
  return function()
    for _, r in ipairs(runs) do
      local batch, sprites = r.batch, r.sprites
      batch:clear()
      for i = 1, #sprites do
        local s = sprites[i]
        batch:setColor(s[9], s[10], s[11], s[12])
        batch:add(s[8], s[1], s[2], s[3], s[4], s[5], s[6], s[7])
      end
      love.graphics.setBlendMode(r.blend == 1 and "add" or "alpha")
      love.graphics.draw(batch)
    end
    love.graphics.setBlendMode("alpha")
  end
end

function love.run()
  return function()
    local draw
    if scene == "quads" then
      draw = QuadsScene(tonumber(arg[6]))
    elseif scene == "sprites" then
      draw = SpritesScene()
    elseif scene == "list" then
      draw = ListScene(arg[6])
    else
      io.write("error unknown scene ", tostring(scene), "\n")
      return 1
    end
    local canvas = love.graphics.newCanvas(640, 480)
    local function frames()
      for f = 1, frameCount do
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 1)
        draw()
        love.graphics.setCanvas()
        canvas:newImageData(1, 1, 0, 0, 1, 1):release()
      end
    end
    frames()
    local best = 1e30
    for r = 1, runCount do
      local t0 = os.clock()
      frames()
      local s = os.clock() - t0
      if s < best then best = s end
    end
    io.write(string.format("cpu_ms_per_frame %.4f\n", 1000 * best / frameCount))
    local picture = canvas:newImageData()
    local out = {}
    for _, p in ipairs(Probes()) do
      local r, g, b, a = picture:getPixel(p[1], p[2])
      out[#out + 1] = string.format("%d,%d,%d,%d", math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5),
        math.floor(b * 255 + 0.5), math.floor(a * 255 + 0.5))
    end
    io.write("pixels ", table.concat(out, " "), "\n")
    io.write("renderer ", select(2, love.graphics.getRendererInfo()), " / ", select(4, love.graphics.getRendererInfo()), "\n")
    io.flush()
    return 0
  end
end
