-- The same scene as ../draw.gp: `love . PNG COUNT FRAMES` draws COUNT 32 x 32 sprites cut from
-- the 64 x 64 page PNG (a quad at 32, 32), nearest filtering and alpha blending, each moving at its
-- own speed and turned back at the window's edges, all through one SpriteBatch refilled every
-- frame. It prints the microseconds between consecutive frames from the second on ("frame N"),
-- the draw calls of the last frame ("drawcalls N") and quits after FRAMES frames. Its own loop
-- leaves out the 1 ms sleep of LÖVE's default loop, so neither side waits between frames.
local count, frames
local xs, ys, dxs, dys = {}, {}, {}, {}
local batch, quad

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
  love.graphics.draw(batch)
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
    love.graphics.clear(0.125, 0.125, 0.19)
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
