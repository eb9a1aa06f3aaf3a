; Writes gimp-layer-settings.psd with GIMP 2.10 (Debian's gimp): an RGB document of 64 x 48 with
; layers in blend modes, a hidden layer, a layer mask on an offset layer, a disabled mask, and a
; hidden group inside a visible one; GIMP stores its own composite.
;
;   gimp-console-2.10 -i -d -f \
;     -b "$(cat tests/corpus/make/gimp_layer_settings.scm) (make-layer-settings \"$PWD/tests/corpus/gimp-layer-settings.psd\")" \
;     -b "(gimp-quit 0)"

(define (add-layer img parent name x y w h mode opacity colour)
  (let ((layer (car (gimp-layer-new img w h RGBA-IMAGE name opacity mode))))
    (gimp-image-insert-layer img layer parent 0)
    (gimp-layer-set-offsets layer x y)
    (gimp-context-set-foreground colour)
    (gimp-drawable-fill layer FILL-FOREGROUND)
    layer))

(define (add-disc img parent name x y d mode opacity colour)
  (let ((layer (car (gimp-layer-new img 64 48 RGBA-IMAGE name opacity mode))))
    (gimp-image-insert-layer img layer parent 0)
    (gimp-drawable-fill layer FILL-TRANSPARENT)
    (gimp-image-select-ellipse img CHANNEL-OP-REPLACE x y d d)
    (gimp-context-set-foreground colour)
    (gimp-drawable-edit-fill layer FILL-FOREGROUND)
    (gimp-selection-none img)
    layer))

(define (make-layer-settings file)
  (let* ((img (car (gimp-image-new 64 48 RGB)))
         (bg (car (gimp-layer-new img 64 48 RGB-IMAGE "backdrop" 100 LAYER-MODE-NORMAL-LEGACY))))
    (gimp-image-insert-layer img bg 0 0)
    (gimp-context-set-foreground '(30 60 200))
    (gimp-context-set-background '(240 200 40))
    (gimp-context-set-gradient-fg-bg-rgb)
    (gimp-drawable-edit-gradient-fill bg GRADIENT-LINEAR 0 FALSE 1 0 FALSE 0 0 64 48)
    (add-disc img 0 "multiply" 2 2 20 LAYER-MODE-MULTIPLY-LEGACY 100 '(255 40 40))
    (add-disc img 0 "screen" 14 2 20 LAYER-MODE-SCREEN-LEGACY 100 '(40 255 40))
    (add-disc img 0 "difference" 26 2 20 LAYER-MODE-DIFFERENCE-LEGACY 100 '(200 200 255))
    (add-disc img 0 "darken" 38 2 20 LAYER-MODE-DARKEN-ONLY-LEGACY 100 '(90 90 90))
    (add-disc img 0 "lighten" 2 24 20 LAYER-MODE-LIGHTEN-ONLY-LEGACY 100 '(180 180 180))
    (add-disc img 0 "hard light" 14 24 20 LAYER-MODE-HARDLIGHT-LEGACY 100 '(220 100 30))
    (add-disc img 0 "dodge" 26 24 20 LAYER-MODE-DODGE-LEGACY 100 '(120 60 200))
    (add-disc img 0 "burn" 38 24 20 LAYER-MODE-BURN-LEGACY 100 '(200 180 60))
    (add-layer img 0 "hidden" 0 0 64 48 LAYER-MODE-NORMAL-LEGACY 100 '(0 255 0))
    (gimp-item-set-visible (car (gimp-image-get-layer-by-name img "hidden")) FALSE)
    ; A layer smaller than the canvas and offset, with a mask that hides its left half.
    (let* ((layer (add-layer img 0 "masked" 40 10 20 30 LAYER-MODE-NORMAL-LEGACY 100 '(250 250 250)))
           (mask (car (gimp-layer-create-mask layer ADD-MASK-WHITE))))
      (gimp-layer-add-mask layer mask)
      (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 40 10 10 30)
      (gimp-context-set-foreground '(0 0 0))
      (gimp-drawable-edit-fill mask FILL-FOREGROUND)
      (gimp-selection-none img))
    ; A mask that hides everything, not applied.
    (let* ((layer (add-layer img 0 "mask off" 4 40 20 6 LAYER-MODE-NORMAL-LEGACY 100 '(255 0 255)))
           (mask (car (gimp-layer-create-mask layer ADD-MASK-BLACK))))
      (gimp-layer-add-mask layer mask)
      (gimp-layer-set-apply-mask layer FALSE))
    ; A visible group holding a hidden group and a layer at opacity 60.
    (let ((outer (car (gimp-layer-group-new img)))
          (inner (car (gimp-layer-group-new img))))
      (gimp-item-set-name outer "outer")
      (gimp-item-set-name inner "hidden inner")
      (gimp-image-insert-layer img outer 0 0)
      (gimp-image-insert-layer img inner outer 0)
      (add-layer img inner "in hidden group" 0 0 64 48 LAYER-MODE-NORMAL-LEGACY 100 '(255 255 0))
      (gimp-item-set-visible inner FALSE)
      (add-layer img outer "in group" 28 36 30 10 LAYER-MODE-NORMAL-LEGACY 60 '(0 0 0)))
    (file-psd-save RUN-NONINTERACTIVE img bg file file 1 0)
    (gimp-image-delete img)))
