-- The same scene as ../draw.gp: `love . PNG COUNT FRAMES` draws COUNT 32 x 32 sprites cut from
-- the 64 x 64 page PNG (a quad at 32, 32), nearest filtering and alpha blending, each moving at its
-- own speed and turned back at the window's edges, all through one SpriteBatch refilled every
-- frame. It prints the microseconds between consecutive frames from the second on ("frame N"),
-- the draw calls of the last frame ("drawcalls N") and quits after FRAMES frames. Its own loop
-- leaves out the 1 ms sleep of LÖVE's default loop, so neither side waits between frames.
-- The batch is drawn into a canvas, the canvas onto the screen, and one pixel of the canvas is
-- read back every frame: under the offscreen driver nothing else makes llvmpipe finish a frame
-- (drawn straight to the screen, 4,000 sprites "took" 4 ms, a tenth of their work), while the
-- player always copies its frame to the window. The player draws the same way: the room into the
-- application surface, that into the screen.
local count, frames
local xs, ys, dxs, dys = {}, {}, {}, {}
local batch, quad, canvas

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  count = tonumber(arg[2])
  frames = tonumber(arg[3])
  love.graphics.setDefaultFilter("nearest", "nearest")
  local image = love.graphics.newImage(love.filesystem.newFileData(bytes, "page.png"))
  quad = love.graphics.newQuad(32, 32, 32, 32, image:getDimensions())
  batch = love.graphics.newSpriteBatch(image, count, "stream")
  canvas = love.graphics.newCanvas(640, 480)
  love.math.setRandomSeed(1)
  for i = 1, count do
    xs[i] = 16 + love.math.random() * 608
    ys[i] = 16 + love.math.random() * 448
    dxs[i] = love.math.random() * 4 - 2
    dys[i] = love.math.random() * 4 - 2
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
  for i = 1, count do batch:add(quad, xs[i], ys[i], 0, 1, 1, 16, 16) end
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
    step()
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    draw()
    frame = frame + 1
    if frame == frames then print("drawcalls " .. love.graphics.getStats().drawcalls) end
    love.graphics.present()
    local now = love.timer.getTime()
    if frame > 1 then print(string.format("frame %d", math.floor((now - last) * 1e6 + 0.5))) end
    last = now
    if frame >= frames then return 0 end
  end
end
