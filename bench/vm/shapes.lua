-- Shapes with inheritance, as bench/vm/shapes.gpa: a class table per kind whose __index chain
-- leads to its parent's (Circle and Rect to Shape, Square to Rect), constructors calling their
-- parent's initialiser, methods looked up through the chain.
local Shape = {}
Shape.__index = Shape
function Shape.init(s, px, py)
  s.px = px
  s.py = py
end
function Shape:move(dx, dy)
  self.px = self.px + dx
  self.py = self.py + dy
end
function Shape:area() return 0 end
function Shape:cost() return self:area() + self.px - self.py end

local Circle = setmetatable({}, {__index = Shape})
Circle.__index = Circle
function Circle.new(x, y, r)
  local s = setmetatable({}, Circle)
  Shape.init(s, x, y)
  s.r = r
  return s
end
function Circle:area() return self.r * self.r * 3 end

local Rect = setmetatable({}, {__index = Shape})
Rect.__index = Rect
function Rect.init(s, x, y, w, h)
  Shape.init(s, x, y)
  s.w = w
  s.h = h
end
function Rect.new(x, y, w, h)
  local s = setmetatable({}, Rect)
  Rect.init(s, x, y, w, h)
  return s
end
function Rect:area() return self.w * self.h end

local Square = setmetatable({}, {__index = Rect})
Square.__index = Square
function Square.new(x, y, side)
  local s = setmetatable({}, Square)
  Rect.init(s, x, y, side, side)
  return s
end
function Square:grow(k)
  self.w = self.w + k
  self.h = self.h + k
end

local function make_shape(k, i, f)
  if k == 0 then return Circle.new(0, i, 1 + i % 5) end
  if k == 1 then return Rect.new(0, i, 2 + i % 4, 3) end
  return Square.new(0, i, 2 + f % 3)
end

return function(n)
  local shapes = {}
  for i = 0, 23 do shapes[i + 1] = make_shape(i % 3, i, 0) end
  local total = 0
  for f = 0, n - 1 do
    for i = 0, 23 do
      local s = shapes[i + 1]
      s:move(1, -(i % 3))
      total = total + s:cost()
      if i % 3 == 2 and f % 4 == 0 then s:grow(1) end
      if s.px > 60 then shapes[i + 1] = make_shape(i % 3, i, f) end
    end
  end
  return total
end
