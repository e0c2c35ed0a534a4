object ThrowingModule: TThrowingModule
  OnCreate = Explode
end
