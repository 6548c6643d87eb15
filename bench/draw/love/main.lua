-- The same scene as ../draw.gp: `love . PNG COUNT FRAMES PROBES` draws COUNT 32 x 32 sprites cut
-- from the 64 x 64 page PNG (a quad at 32, 32), nearest filtering and alpha blending, each moving at
-- its own speed and turned back at the window's edges, all through one SpriteBatch refilled every
-- frame. It prints the microseconds between consecutive frames from the second on ("frame N"),
-- the draw calls of the last frame ("drawcalls N") and quits after FRAMES frames. Its own loop
-- leaves out the 1 ms sleep of LÖVE's default loop, so neither side waits between frames.
-- The batch is drawn into a canvas, the canvas onto the screen, and one pixel of the canvas is
-- read back every frame: under the offscreen driver nothing else makes llvmpipe finish a frame
-- (drawn straight to the screen, 4,000 sprites "took" 4 ms, a tenth of their work), while the
-- player always copies its frame to the window. The player draws the same way: the room into the
-- application surface, that into the screen.
-- The picture is the player's: the sprites' places and speeds come from the game's generator
-- (seed = seed * 16807 mod 2147483647 from seed 1, exact in doubles; per sprite x = 16 + seed mod
-- 609, y = 16 + seed mod 449, then each speed seed mod 5 - 2), the batch holds them last made
-- first (the player draws the newest instance of a layer first), and a frame draws before it
-- moves the sprites, so after FRAMES frames the canvas holds the picture of FRAMES - 1 moves, the
-- one the game reads back at its last step. After the last frame it prints the canvas's pixels
-- at PROBES ("x:y,x:y,...") as "pixels R,G,B,A R,G,B,A ..." (bytes).
local count, frames, probeText
local xs, ys, dxs, dys = {}, {}, {}, {}
local batch, quad, canvas

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  count = tonumber(arg[2])
  frames = tonumber(arg[3])
  probeText = arg[4] or ""
  love.graphics.setDefaultFilter("nearest", "nearest")
  local image = love.graphics.newImage(love.filesystem.newFileData(bytes, "page.png"))
  quad = love.graphics.newQuad(32, 32, 32, 32, image:getDimensions())
  batch = love.graphics.newSpriteBatch(image, count, "stream")
  canvas = love.graphics.newCanvas(640, 480)
  local seed = 1
  local function generate()
    seed = seed * 16807 % 2147483647
    return seed
  end
  for i = 1, count do
    xs[i] = 16 + generate() % 609
    ys[i] = 16 + generate() % 449
    dxs[i] = generate() % 5 - 2
    dys[i] = generate() % 5 - 2
  end
end

local function step()
  for i = 1, count do
    local x, y = xs[i], ys[i]
    if x < 16 or x > 624 then dxs[i] = -dxs[i] end
    if y < 16 or y > 464 then dys[i] = -dys[i] end
    xs[i] = x + dxs[i]
    ys[i] = y + dys[i]
  end
end

local function draw()
  batch:clear()
  for i = count, 1, -1 do batch:add(quad, xs[i], ys[i], 0, 1, 1, 16, 16) end
  love.graphics.setCanvas(canvas)
  love.graphics.clear(0.125, 0.125, 0.19)
  love.graphics.draw(batch)
  love.graphics.setCanvas()
  love.graphics.draw(canvas)
  canvas:newImageData(1, 1, 0, 0, 1, 1)
end

function love.run()
  love.load(love.arg.parseGameArguments(arg))
  local frame, last = 0, love.timer.getTime()
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    draw()
    step()
    frame = frame + 1
    if frame == frames then print("drawcalls " .. love.graphics.getStats().drawcalls) end
    love.graphics.present()
    local now = love.timer.getTime()
    if frame > 1 then print(string.format("frame %d", math.floor((now - last) * 1e6 + 0.5))) end
    last = now
    if frame >= frames then
      local out = {}
      for x, y in probeText:gmatch("(%d+):(%d+)") do
        local r, g, b, a = canvas:newImageData(1, 1, tonumber(x), tonumber(y), 1, 1):getPixel(0, 0)
        out[#out + 1] = string.format("%d,%d,%d,%d", math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5),
          math.floor(b * 255 + 0.5), math.floor(a * 255 + 0.5))
      end
      print("pixels " .. table.concat(out, " "))
      return 0
    end
  end
end
